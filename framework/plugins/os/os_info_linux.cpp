/*
 * Answers the machine queries on Linux with fixed names, the os-release file, uname, environment
 * variables and gethostname, reading the system afresh on each call.
 */
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/plugins/os/os_info.h"

namespace hostkit::plugins {
namespace {

// VERSION_ID of /etc/os-release, without quotes.
std::optional<std::string> os_release_version() {
  // If the file cannot be opened, the first getline fails and the result is none, which sends
  // os_version on to the kernel release.
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("VERSION_ID=")) continue;
    // 11 is the length of "VERSION_ID=".
    std::string value = line.substr(11);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view os_platform() {
  return "linux";
}
std::string_view os_family() {
  return "unix";
}
std::string_view os_type() {
  return "linux";
}
std::string_view os_exe_extension() {
  return "";
}

std::string os_version() {
  if (auto version = os_release_version()) return *version;
  utsname name{};
  if (uname(&name) == 0) return name.release;
  return "unknown";
}

std::optional<std::string> os_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    // The first variable that is set and not empty decides, even if it names no real locale:
    // LC_ALL=C gives none although LANG holds "en_US.UTF-8".
    return locale_from_posix(value);
  }
  return std::nullopt;
}

std::optional<std::string> os_hostname() {
  std::array<char, 256> buffer{};
  // The last byte is held back and stays zero, so the text is terminated even if the name was cut.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  return std::string(buffer.data());
}

}  // namespace hostkit::plugins
