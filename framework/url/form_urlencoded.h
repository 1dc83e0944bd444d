#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostkit::url {

// application/x-www-form-urlencoded parsing: pieces split at "&" (empty ones skipped), each
// split at its first "=" (a piece without one is a name with an empty value), "+" read as a
// space and percent escapes decoded; invalid UTF-8 that results becomes U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

}  // namespace hostkit::url
