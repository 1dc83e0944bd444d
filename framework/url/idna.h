#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostkit::url {

// The URL Standard's "domain to ASCII" with beStrict false: UTS #46 ToASCII with CheckHyphens
// off, CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, nontransitional processing and
// no DNS length check. `domain` is UTF-8. Returns nothing when the domain is rejected or
// maps to the empty string.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace hostkit::url
