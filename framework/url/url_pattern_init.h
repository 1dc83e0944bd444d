#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hostkit::url {

// The eight URL components a URL pattern is made of, in the standard's order.
enum class Component { protocol, username, password, hostname, port, pathname, search, hash };
inline constexpr std::size_t COMPONENT_COUNT = 8;

// A URL pattern given component by component; a component left out is absent. Also used for
// a URL given component by component when matching.
struct UrlPatternInit {
  std::array<std::optional<std::string>, COMPONENT_COUNT> components;
  std::optional<std::string> base_url;

  std::optional<std::string>& operator[](Component c) {
    return components[static_cast<std::size_t>(c)];
  }
  const std::optional<std::string>& operator[](Component c) const {
    return components[static_cast<std::size_t>(c)];
  }
};

namespace pattern {

// Splits the string form of a pattern ("https://host/path/*?q#f") into components.
std::expected<UrlPatternInit, std::string> parse_constructor_string(std::string_view input);

enum class InitType { pattern, url };

// "Process a URLPatternInit": fills components from the base URL and, for a URL, puts each
// component into the form the URL parser gives it. For a URL every absent component starts
// as "" (the pattern form leaves them absent).
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type);

// Canonicalisers used as encoding callbacks of the components; each fails on text that the
// URL parser rejects in that place.
std::expected<std::string, std::string> canonicalize_protocol(std::string_view value);
std::expected<std::string, std::string> canonicalize_username(std::string_view value);
std::expected<std::string, std::string> canonicalize_password(std::string_view value);
std::expected<std::string, std::string> canonicalize_hostname(std::string_view value);
std::expected<std::string, std::string> canonicalize_ipv6_hostname(std::string_view value);
// Without a protocol the port is read as one of an https URL (so "443" becomes "").
std::expected<std::string, std::string> canonicalize_port(
    std::string_view value, std::optional<std::string_view> protocol = std::nullopt);
std::expected<std::string, std::string> canonicalize_pathname(std::string_view value);
std::expected<std::string, std::string> canonicalize_opaque_pathname(std::string_view value);
std::expected<std::string, std::string> canonicalize_search(std::string_view value);
std::expected<std::string, std::string> canonicalize_hash(std::string_view value);

}  // namespace pattern
}  // namespace hostkit::url
