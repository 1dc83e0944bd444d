#pragma once

#include <filesystem>
#include <string>

namespace kivo::platform {

// A path as UTF-8 text; whatever is not valid Unicode becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace kivo::platform
