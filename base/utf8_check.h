#pragma once

#include <string_view>

namespace base {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF). config.json is read and written only as valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace base
