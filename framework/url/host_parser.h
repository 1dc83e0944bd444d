#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/url/url_error.h"

namespace hostkit::url {

// The URL Standard's host parser. Returns the serialised host: a lower-case ASCII domain,
// a dotted-decimal IPv4 address, a bracketed compressed IPv6 address or an opaque host.
std::expected<std::string, UrlError> parse_host(std::string_view input, bool is_opaque);

// True when the last label of `domain` is a number, so that it must be read as IPv4.
bool ends_in_a_number(std::string_view domain);

// True for the usual dotted-decimal form, four decimal numbers up to 255 without leading
// zeros, which the IPv4 parser would give back unchanged.
bool is_plain_dotted_decimal(std::string_view input);

}  // namespace hostkit::url
