#pragma once

#include <string_view>

namespace base {

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t cp);

// `text` without Unicode white space at either end (a view into `text`).
std::string_view trim_white_space(std::string_view text);

// True when nothing is left after trimming.
bool is_blank(std::string_view text);

}  // namespace base
