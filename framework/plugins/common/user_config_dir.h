#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace hostkit::plugins {

// The per-user folder under which applications keep their settings: $XDG_CONFIG_HOME (or
// ~/.config) on Linux, the roaming application-data folder on Windows.
std::expected<std::filesystem::path, std::string> user_config_base_dir();

}  // namespace hostkit::plugins
