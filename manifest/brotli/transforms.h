#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kivo::manifest::brotli {

// Number of word transforms a dictionary reference may name.
inline constexpr unsigned TRANSFORM_COUNT = 121;

// Appends transform `id` (< TRANSFORM_COUNT) of a dictionary word to `out`: its prefix, the
// word with letters cut off or upper-cased, and its suffix.
void append_transformed_word(unsigned id, std::span<const std::uint8_t> word,
                             std::vector<std::uint8_t>& out);

}  // namespace kivo::manifest::brotli
