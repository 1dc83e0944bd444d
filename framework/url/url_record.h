#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostkit::url {

// The URL record of the URL Standard in a mutable form for the parser and the setters.
// The path is kept serialised: "/seg/seg" for a list path (the empty list is ""), the text
// itself for an opaque path.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised host; "" is the empty host
  std::optional<std::uint16_t> port;
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  void clear() {
    scheme.clear();
    username.clear();
    password.clear();
    host.reset();
    port.reset();
    path.clear();
    opaque_path = false;
    query.reset();
    fragment.reset();
  }

  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  bool cannot_have_credentials_or_port() const {
    return !host || host->empty() || scheme == "file";
  }
};

bool is_special_scheme(std::string_view scheme);
// The special scheme's default port; nothing for "file" and for other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace hostkit::url
