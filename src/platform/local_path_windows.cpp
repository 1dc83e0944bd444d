/*
 * Splits Windows paths and builds them from file URL segments. To find a path's last name, the
 * drive, share or device prefix is measured and cut off first, so that no part of it can pass for
 * a name, and the shared component search runs on the rest. Building goes the other way: a drive
 * must come first, and each later segment is checked before it is joined on.
 */
#include "src/platform/local_path.h"

#include "base/utf16.h"
#include "src/platform/path_component.h"

namespace kivo::platform {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_drive(std::string_view text) {
  return text.size() >= 2 &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
         text[1] == ':';
}

// End of the component that starts at `from`, separators as `verbatim` paths see them.
std::size_t component_end(std::string_view path, std::size_t from, bool verbatim) {
  while (from < path.size() && !(verbatim ? path[from] == '\\' : is_separator(path[from])))
    ++from;
  return from;
}

// Length of the prefix that names a drive, a share or a device: "C:", "\\server\share",
// "\\?\C:", "\\?\UNC\server\share", "\\.\device".
std::size_t prefix_length(std::string_view path) {
  // Tested before the plain share form, which would read "?" as the server and "UNC" as the share,
  // leaving "\server\share" to yield a name.
  if (path.starts_with("\\\\?\\")) {
    const std::string_view rest = path.substr(4);
    if (rest.starts_with("UNC\\")) {
      const std::size_t server_end = component_end(path, 8, true);
      return component_end(path, server_end + 1 < path.size() ? server_end + 1 : path.size(), true);
    }
    if (is_drive(rest)) return 6;
    return component_end(path, 4, true);
  }
  if (path.starts_with("\\\\.\\")) return component_end(path, 4, false);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    const std::size_t server_end = component_end(path, 2, false);
    // With no share after the server, as in "\\server", the whole path is prefix and no name
    // remains.
    return component_end(path, server_end + 1 < path.size() ? server_end + 1 : path.size(), false);
  }
  if (is_drive(path)) return 2;
  return 0;
}

}  // namespace

std::optional<std::string_view> last_path_component(std::string_view path) {
  const bool verbatim = path.starts_with("\\\\?\\");
  // In a verbatim path "/" is an ordinary character: "\\?\C:\a/b" gives "a/b", while "C:\a/b"
  // gives "b". The result points into the caller's text.
  return last_named_component(path.substr(prefix_length(path)), [verbatim](char c) {
    return verbatim ? c == '\\' : is_separator(c);
  });
}

std::expected<std::string, std::string> path_from_url_segments(
    std::span<const std::string> segments) {
  // Without a host the path must start with a drive: file:///C:/folder.
  if (segments.empty() || segments[0].size() != 2 || !is_drive(segments[0])) {
    return std::unexpected(std::string("the file URL names no drive"));
  }
  std::string path = segments[0];
  for (const std::string& segment : segments.subspan(1)) {
    if (segment.find('\0') != std::string::npos) {
      return std::unexpected(std::string("the file URL's path holds a NUL byte"));
    }
    // A segment must survive the trip through UTF-16 unchanged.
    if (base::wide_to_utf8(base::utf8_to_wide(segment)) != segment) {
      return std::unexpected(std::string("the file URL's path is not valid UTF-8"));
    }
    path += '\\';
    path += segment;
  }
  // A bare "C:" would mean the drive's current folder; "C:\" is its root.
  if (segments.size() == 1) path += '\\';
  return path;
}

}  // namespace kivo::platform
