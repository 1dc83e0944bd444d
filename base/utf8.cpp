/*
 * Decodes and encodes UTF-8 one code point at a time. The decoder takes the length and the first
 * bits from the lead byte and adds six bits per continuation byte; the encoder does the reverse.
 */
#include "base/utf8.h"

namespace base {

namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

// pos must be below text.size(), as the first byte is read without a check. Every path moves pos
// forward by at least one byte, so a loop over the text ends.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  // The allowed range of the second byte narrows for E0, ED, F0 and F4 so that overlong
  // forms, surrogates and values past U+10FFFF are rejected at the earliest byte.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence and are consumed
    // singly.
    ++pos;
    return REPLACEMENT_CHARACTER;
  }
  std::size_t i = pos + 1;
  for (std::size_t n = 1; n < length; ++n, ++i) {
    if (i >= text.size()) {
      pos = i;
      return REPLACEMENT_CHARACTER;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool in_range = n == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    if (!in_range) {
      // pos stops on the offending byte so that it is decoded afresh: E2 82 41 gives U+FFFD and
      // then "A".
      pos = i;
      return REPLACEMENT_CHARACTER;
    }
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte & 0x3F);
  }
  pos = i;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = REPLACEMENT_CHARACTER;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace base
