/*
 * Builds the default configuration, which the reader overlays with a file's values, and copies
 * project records.
 */
#include "src/config/app_config.h"

namespace kivo {

AppConfig default_app_config() {
  AppConfig config;
  // Members not set here keep the struct's own initialisers: menu bar shown, window decorations
  // kept, no projects.
  config.server_url = DEFAULT_SERVER_URL;
  config.window_title = DEFAULT_WINDOW_TITLE;
  return config;
}

LocalProjectConfig clone_local_project(const LocalProjectConfig& project) {
  return project;
}

}  // namespace kivo
