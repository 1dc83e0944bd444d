/*
 * Parses, checks and rewrites URLs for the shell and builds file URLs from local paths. The
 * rewriting functions change a copy and return its serialised text, so the caller's URL stays as
 * it was. The two checking functions return either such a text or a message saying why the input
 * was refused.
 */
#include "src/state/url_ops.h"

#include <fmt/format.h>

#include <algorithm>

namespace kivo {

namespace {

using hostkit::url::Url;

std::string_view without_trailing_slashes(std::string_view text) {
  // Removes every slash at the end, so "a//" gives "a" and "///" gives an empty view into the
  // caller's text.
  while (!text.empty() && text.back() == '/')
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Url> parse_absolute_url(std::string_view text) {
  auto parsed = Url::parse(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::string url_with_path(const Url& base, std::string_view path) {
  Url target = base;
  target.set_pathname(path);
  target.clear_query();
  target.clear_fragment();
  return std::string(target.href());
}

std::string settings_address(const Url& origin) {
  Url target = origin;
  target.clear_query();
  target.set_hash("settings");
  target.set_pathname("/");
  return std::string(target.href());
}

std::expected<std::string, std::string> normalize_server_url(std::string_view trimmed) {
  const std::string invalid = "Server URL must be a valid http or https URL";
  auto parsed = Url::parse(trimmed);
  if (!parsed) return std::unexpected(invalid);
  Url& url = *parsed;
  if ((url.scheme() != "http" && url.scheme() != "https") || !url.has_host() ||
      url.host().empty()) {
    return std::unexpected(invalid);
  }
  if (!url.username().empty() || !url.password().empty()) {
    return std::unexpected(std::string("Server URL must not include credentials"));
  }
  if (url.query() || url.fragment()) {
    return std::unexpected(std::string("Server URL must not include a query or fragment"));
  }
  url.set_pathname(std::string(without_trailing_slashes(url.path())));
  return std::string(without_trailing_slashes(url.href()));
}

std::expected<std::string, std::string> external_browser_url(std::string_view text) {
  auto parsed = Url::parse(text);
  if (!parsed) return std::unexpected(std::string("Invalid URL"));
  const std::string_view scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
    return std::unexpected(std::string("Unsupported URL scheme"));
  }
  // Returns the parser's own text rather than the input, so what is opened is exactly what was
  // checked.
  return std::string(parsed->href());
}

namespace {

// Printable ASCII that a URL path may hold as it is (RFC 3986 pchar and "/").
bool path_safe(unsigned char c) {
  if (c >= 0x80) return true;  // kept: the system's opener takes the text as an IRI
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // "%" is not in the list, so a file really named "a%20b" becomes "a%2520b" and decodes back to
  // its own name.
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

}  // namespace

std::string file_url_from_path(std::string_view path, PathStyle style) {
  std::string slashed(path);
  // In a POSIX path a backslash is part of a name; it stays here and is encoded as "%5C" below.
  if (style == PathStyle::windows) std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // "//server/share" names a host; every other absolute path has an empty one, and a drive
  // path gets the "/" that separates it from that empty host.
  std::string url = "file://";
  if (style == PathStyle::windows && slashed.starts_with("//")) {
    slashed.erase(0, 2);
  } else if (!slashed.starts_with('/')) {
    url.push_back('/');
  }
  for (const char c : slashed) {
    const auto byte = static_cast<unsigned char>(c);
    if (path_safe(byte)) {
      url.push_back(c);
    } else {
      url += fmt::format("%{:02X}", byte);
    }
  }
  return url;
}

}  // namespace kivo
