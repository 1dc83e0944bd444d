#include "framework/plugins/common/user_config_dir.h"

#include <cstdlib>

namespace hostkit::plugins {

std::expected<std::filesystem::path, std::string> user_config_base_dir() {
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored by convention.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  return std::unexpected(std::string("no home directory to hold the configuration"));
}

}  // namespace hostkit::plugins
