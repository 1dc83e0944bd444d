#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivo::platform {

// The last named component of a path ("b" of "/a/b/" or "C:\a\b"), ignoring trailing
// separators and "." components; none when the path ends in a root, a drive or share prefix,
// or "..".
std::optional<std::string_view> last_path_component(std::string_view path);

// The local path that the percent-decoded path segments of a file URL without a host name
// ("/a/b" here, "C:\a\b" on Windows for the segments "C:", "a", "b"). Fails when the segments
// name no local path.
std::expected<std::string, std::string> path_from_url_segments(
    std::span<const std::string> segments);

}  // namespace kivo::platform
