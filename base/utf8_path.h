#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Paths as UTF-8 text and back, the same on every platform: a plain std::string would be read
// in the system's code page on Windows.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace base
