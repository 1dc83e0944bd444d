#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// The path as the operating system resolves it: absolute, with every link, "." and ".."
// resolved; on Windows the final path name of the opened file or folder in its
// extended-length form ("\\?\C:\..."). Text that is not valid Unicode becomes U+FFFD.
// Nothing when the path cannot be resolved (missing, access denied).
std::optional<std::string> canonical_path(std::string_view path);

}  // namespace kivo::platform
