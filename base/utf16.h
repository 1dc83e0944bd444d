#pragma once

#include <string>
#include <string_view>

namespace base {

// Conversions between UTF-8 and UTF-16. Malformed UTF-8 and unpaired surrogates become
// U+FFFD; neither direction fails.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

#ifdef _WIN32
// Windows' wide strings are UTF-16.
std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);
#endif

}  // namespace base
