/*
 * Finds a dictionary word by arithmetic: a table built at compile time gives the start of each
 * length's group, and the word is the slice that lies index times length bytes further on.
 */
#include "manifest/brotli/dictionary.h"

namespace kivo::manifest::brotli {

namespace {

// Where the words of each length begin.
constexpr std::array<std::uint32_t, MAX_WORD_LENGTH + 2> word_offsets() {
  std::array<std::uint32_t, MAX_WORD_LENGTH + 2> offsets{};
  for (unsigned length = MIN_WORD_LENGTH; length <= MAX_WORD_LENGTH; ++length) {
    // Length 4 has 1024 words, so the words of length 5 start at 4096.
    offsets[length + 1] = offsets[length] + (length << WORD_COUNT_BITS[length]);
  }
  return offsets;
}

constexpr auto WORD_OFFSETS = word_offsets();
static_assert(WORD_OFFSETS[MAX_WORD_LENGTH + 1] == DICTIONARY_SIZE);

}  // namespace

std::optional<std::span<const std::uint8_t>> dictionary_word(unsigned length, std::uint32_t index) {
  if (length < MIN_WORD_LENGTH || length > MAX_WORD_LENGTH) return std::nullopt;
  if (index >= (std::uint32_t{1} << WORD_COUNT_BITS[length])) return std::nullopt;
  const auto data = dictionary_data();
  // The offsets hold just for data of this exact size.
  if (data.size() != DICTIONARY_SIZE) return std::nullopt;
  return data.subspan(WORD_OFFSETS[length] + index * length, length);
}

}  // namespace kivo::manifest::brotli
