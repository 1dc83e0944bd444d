#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kivo::manifest::brotli {

// The static dictionary that brotli streams may refer to: words of 4 to 24 bytes, grouped by
// length. Its bytes are generated at build time.
std::span<const std::uint8_t> dictionary_data();

inline constexpr std::size_t DICTIONARY_SIZE = 122784;
inline constexpr unsigned MIN_WORD_LENGTH = 4;
inline constexpr unsigned MAX_WORD_LENGTH = 24;

// log2 of the number of words of each length.
inline constexpr std::array<std::uint8_t, MAX_WORD_LENGTH + 1> WORD_COUNT_BITS{
    0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// The word of `length` bytes with number `index`, or nothing outside the dictionary.
std::optional<std::span<const std::uint8_t>> dictionary_word(unsigned length, std::uint32_t index);

}  // namespace kivo::manifest::brotli
