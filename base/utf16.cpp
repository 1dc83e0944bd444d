/*
 * Converts between UTF-8 and UTF-16 by way of single code points. Two templates hold the loops,
 * one for each direction, and the exported functions only choose the string type.
 */
#include "base/utf16.h"

#include <cstdint>

#include "base/json_escape.h"
#include "base/utf8.h"

namespace base {

namespace {

template <typename Out>
Out to_utf16(std::string_view text) {
  Out out;
  // One unit per input byte is enough: four bytes give at most two units, and shorter sequences
  // give one.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = decode_utf8(text, pos);
    if (cp >= 0x10000) {
      // For U+1F600, v is 0xF600; its upper ten bits give 0xD83D and its lower ten bits 0xDE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<typename Out::value_type>(0xD800 + (v >> 10)));
      out.push_back(static_cast<typename Out::value_type>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<typename Out::value_type>(cp));
    }
  }
  return out;
}

template <typename Unit>
std::string from_utf16(std::basic_string_view<Unit> text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, combine_surrogates(unit, next));
        // The low half is already consumed, so without this step it would be written again as
        // U+FFFD.
        ++i;
        continue;
      }
    }
    // append_utf8 turns a lone surrogate into U+FFFD.
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  return to_utf16<std::u16string>(text);
}

std::string utf16_to_utf8(std::u16string_view text) {
  return from_utf16(text);
}

#ifdef _WIN32
std::wstring utf8_to_wide(std::string_view text) {
  return to_utf16<std::wstring>(text);
}

std::string wide_to_utf8(std::wstring_view text) {
  return from_utf16(text);
}
#endif

}  // namespace base
