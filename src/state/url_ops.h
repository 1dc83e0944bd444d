#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/url/url.h"

// The shell's uses of the URL parser, kept in one place.
namespace kivo {

std::optional<hostkit::url::Url> parse_absolute_url(std::string_view text);

// `base` with its whole path replaced by `path` (the pathname setter: a leading "/" added,
// "?" and "#" percent-encoded) and neither query nor fragment, serialised.
std::string url_with_path(const hostkit::url::Url& base, std::string_view path);

// `origin` with path "/", no query and the fragment "settings", serialised.
std::string settings_address(const hostkit::url::Url& origin);

// The checks and normal form of a server URL, on text already trimmed and not empty:
// "Server URL must be a valid http or https URL", "Server URL must not include credentials",
// "Server URL must not include a query or fragment". The normal form has no trailing "/".
std::expected<std::string, std::string> normalize_server_url(std::string_view trimmed);

// A URL the system may open from open_in_browser: "Invalid URL" when it does not parse,
// "Unsupported URL scheme" unless http, https, mailto or tel; else its serialisation.
std::expected<std::string, std::string> external_browser_url(std::string_view text);

// How a local path is written: "/a/b" with "/" only, or "C:\\a\\b" / "\\\\server\\share" with
// either separator.
enum class PathStyle { posix, windows };
#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::posix;
#endif

// The file URL of an absolute local path: "file:///home/a/b.log", "file:///C:/Users/a/b.log",
// "file://server/share/b.log". ASCII characters that a URL path cannot hold (space, "#", "?",
// "%", ...) are percent-encoded; other characters stay as they are.
std::string file_url_from_path(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

}  // namespace kivo
