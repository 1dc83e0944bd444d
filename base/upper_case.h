#pragma once

#include <string>
#include <string_view>

namespace base {

// Full Unicode upper-casing (unconditional mappings): one character may become several,
// as "ß" becomes "SS". Malformed UTF-8 becomes U+FFFD.
std::string to_upper_full(std::string_view text);

}  // namespace base
