#pragma once

#include <optional>

// The pieces of a JSON string's escapes that every reader of JSON text here needs alike.
namespace base {

// The value of one hexadecimal digit, or -1 when `c` is none.
constexpr int hex_digit_value(char32_t c) noexcept {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// The character a one-letter escape stands for (the letter after the reverse solidus); none
// for 'u', whose four hex digits follow, and for letters JSON does not know.
constexpr std::optional<char> json_short_escape(char letter) noexcept {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

// The code point of a UTF-16 surrogate pair (high 0xD800-0xDBFF, low 0xDC00-0xDFFF).
constexpr char32_t combine_surrogates(char32_t high, char32_t low) noexcept {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace base
