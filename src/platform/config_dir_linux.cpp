#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "src/platform/config_dir.h"

namespace kivo::platform {

namespace {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  // Without HOME, the account database still knows the home folder.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
      result == nullptr || result->pw_dir == nullptr || *result->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(result->pw_dir);
}

std::optional<std::filesystem::path> config_home() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr) {
    std::filesystem::path path(xdg);
    // A relative value is ignored, as the XDG base-directory rules say.
    if (path.is_absolute()) return path;
  }
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config";
}

}  // namespace

std::optional<std::filesystem::path> per_user_config_dir(const ApplicationNames& names) {
  auto base = config_home();
  if (!base) return std::nullopt;
  return *base / names.application;
}

}  // namespace kivo::platform
