#include "base/user_folders.h"
#include "src/platform/config_dir.h"

namespace kivo::platform {

std::optional<std::filesystem::path> per_user_config_dir(const ApplicationNames& names) {
  auto roaming = base::user_folder(base::UserFolder::Config);
  auto local = base::user_folder(base::UserFolder::LocalData);
  if (!roaming || !local) return std::nullopt;
  // The names are ASCII, so their narrow form converts unchanged.
  return *roaming / std::filesystem::path(names.organization) /
         std::filesystem::path(names.application) / "config";
}

}  // namespace kivo::platform
