#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the code point at `pos` and advances past it. A malformed sequence yields U+FFFD
// and advances past its maximal ill-formed subpart, so each bad byte run costs one U+FFFD.
char32_t decode_utf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `cp`; surrogates and values past U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t cp);

}  // namespace base
