/*
 * Asks base::user_folder for the configuration folder and turns an empty answer into an error
 * text.
 */
#include "base/user_folders.h"
#include "framework/plugins/common/user_config_dir.h"

namespace hostkit::plugins {

std::expected<std::filesystem::path, std::string> user_config_base_dir() {
  if (auto folder = base::user_folder(base::UserFolder::Config)) return std::move(*folder);
  return std::unexpected(std::string("the roaming application-data folder is unknown"));
}

}  // namespace hostkit::plugins
