#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/user_folders.h"

namespace base {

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

// A relative value is ignored, as the XDG base-directory rules say.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> user_folder(UserFolder which) {
  const bool config = which == UserFolder::Config;
  if (auto set = absolute_from_environment(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME"))
    return set;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return config ? *home / ".config" : *home / ".local" / "share";
}

}  // namespace base
