/*
 * Appends the application's name alone to the user's configuration folder; qualifier and
 * organization are not used on Linux.
 */
#include "base/user_folders.h"
#include "src/platform/config_dir.h"

namespace kivo::platform {

std::optional<std::filesystem::path> per_user_config_dir(const ApplicationNames& names) {
  auto base = base::user_folder(base::UserFolder::Config);
  if (!base) return std::nullopt;
  return *base / names.application;
}

}  // namespace kivo::platform
