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
  // Linux: as LocalData; Windows: the roaming application-data folder.
  Data,
  // Linux: an absolute $XDG_CACHE_HOME, else "<home>/.cache"; Windows: the local
  // application-data folder.
  Cache,
  Home,
  // The user's own folders. Linux: as the XDG user-dirs file names them (an absolute
  // $XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs); without an entry, Desktop is
  // "<home>/Desktop" and the others have none. Windows: the known folders.
  Audio,
  Desktop,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Template,
  // Linux only: "<data>/fonts", an absolute $XDG_RUNTIME_DIR, an absolute $XDG_BIN_HOME else
  // "<home>/.local/bin". Windows has none of them.
  Font,
  Runtime,
  Executable,
};

// The per-user folder under which applications keep their files, by the platform's
// conventions. The home folder is $HOME, else the account's. Nothing when the platform cannot
// name it; never creates anything.
std::optional<std::filesystem::path> user_folder(UserFolder which);

// The folder of the running program's executable file; nothing when the system cannot say.
std::optional<std::filesystem::path> program_folder();

}  // namespace base
