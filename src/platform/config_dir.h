#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kivo::platform {

// The three names that identify an application's per-user folders.
struct ApplicationNames {
  std::string_view qualifier;
  std::string_view organization;
  std::string_view application;
};

// The per-user configuration directory of an application, by the platform's conventions:
// Linux "$XDG_CONFIG_HOME/<application>" (an absolute XDG_CONFIG_HOME, else
// "$HOME/.config"); Windows "<roaming app data>\<organization>\<application>\config", which
// needs both the roaming and the local application-data folders. Nothing when the platform
// cannot name it. Never creates anything.
std::optional<std::filesystem::path> per_user_config_dir(const ApplicationNames& names);

}  // namespace kivo::platform
