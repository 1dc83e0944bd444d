#pragma once

#include <array>
#include <cstdint>

namespace kivo::manifest::brotli {

// How the two previous bytes choose the context of the next literal.
enum class ContextMode : std::uint8_t { Lsb6 = 0, Msb6 = 1, Utf8 = 2, Signed = 3 };

namespace detail {

// UTF-8 mode, contribution of the previous byte.
// clang-format off
inline constexpr std::array<std::uint8_t, 256> UTF8_LAST{
    0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 4, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    8, 12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12, 32, 12, 36, 12,
    44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12,
    12, 48, 52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48,
    52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 24, 12, 28, 12, 12,
    12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60, 60, 56,
    60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12, 0,
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
    2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3,
    2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3,
    2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3,
    2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3,
};
// clang-format on

// UTF-8 mode, contribution of the byte before it: 0 for control characters, space,
// continuation bytes and leads of two-byte sequences, 1 for punctuation, 2 for digits,
// upper-case letters and leads of longer sequences, 3 for lower-case letters.
constexpr std::array<std::uint8_t, 256> utf8_second_to_last() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    std::uint8_t value = 0;
    if (c >= 33 && c <= 126) value = 1;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) value = 2;
    if (c >= 'a' && c <= 'z') value = 3;
    if (c >= 0xe0) value = 2;
    table[c] = value;
  }
  return table;
}
inline constexpr auto UTF8_SECOND_TO_LAST = utf8_second_to_last();

// Signed mode: the byte's magnitude class as a signed number.
constexpr std::array<std::uint8_t, 256> signed_classes() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = c == 0    ? 0
               : c < 16  ? 1
               : c < 64  ? 2
               : c < 128 ? 3
               : c < 192 ? 4
               : c < 240 ? 5
               : c < 255 ? 6
                         : 7;
  }
  return table;
}
inline constexpr auto SIGNED_CLASSES = signed_classes();

}  // namespace detail

// The literal context (0 to 63) for the previous byte `last` and the one before, `second`.
inline std::uint8_t literal_context(ContextMode mode, std::uint8_t last, std::uint8_t second) {
  switch (mode) {
    case ContextMode::Lsb6:
      return last & 0x3f;
    case ContextMode::Msb6:
      return last >> 2;
    case ContextMode::Utf8:
      return detail::UTF8_LAST[last] | detail::UTF8_SECOND_TO_LAST[second];
    case ContextMode::Signed:
      return static_cast<std::uint8_t>((detail::SIGNED_CLASSES[last] << 3) |
                                       detail::SIGNED_CLASSES[second]);
  }
  return 0;
}

}  // namespace kivo::manifest::brotli
