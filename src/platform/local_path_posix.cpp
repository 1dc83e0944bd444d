#include "src/platform/local_path.h"

#include "src/platform/path_component.h"

namespace kivo::platform {

std::optional<std::string_view> last_path_component(std::string_view path) {
  return last_named_component(path, [](char c) { return c == '/'; });
}

std::expected<std::string, std::string> path_from_url_segments(
    std::span<const std::string> segments) {
  if (segments.empty()) return std::string(1, '/');
  std::string path;
  for (const std::string& segment : segments) {
    // A NUL byte would silently cut the path short at every system call.
    if (segment.find('\0') != std::string::npos) {
      return std::unexpected(std::string("the file URL's path holds a NUL byte"));
    }
    path += '/';
    path += segment;
  }
  return path;
}

}  // namespace kivo::platform
