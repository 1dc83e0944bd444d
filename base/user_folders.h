#pragma once

#include <filesystem>
#include <optional>

namespace base {

enum class UserFolder {
  // Linux: an absolute $XDG_CONFIG_HOME, else "<home>/.config"; Windows: the roaming
  // application-data folder.
  Config,
  // Linux: an absolute $XDG_DATA_HOME, else "<home>/.local/share"; Windows: the local
  // application-data folder.
  LocalData,
};

// The per-user folder under which applications keep their files, by the platform's
// conventions. The home folder is $HOME, else the account's. Nothing when the platform cannot
// name it; never creates anything.
std::optional<std::filesystem::path> user_folder(UserFolder which);

}  // namespace base
