#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

inline constexpr std::string_view DEFAULT_SERVER_URL = "http://127.0.0.1:3000";
inline constexpr std::string_view DEFAULT_WINDOW_TITLE = "Kivo";
inline constexpr std::string_view NODE_ID_PREFIX = "desktop-node-";

// One local project folder linked to the web application.
struct LocalProjectConfig {
  std::string id;
  std::string name;
  std::string path;
  std::string connected_at;
  std::string last_opened_at;

  friend bool operator==(const LocalProjectConfig&, const LocalProjectConfig&) = default;
};

// The whole per-user configuration, fields in the order config.json holds them.
struct AppConfig {
  std::string server_url;
  std::string window_title;
  std::string node_id;
  bool show_menu_bar = true;
  bool hide_window_decorations = false;
  std::optional<LocalProjectConfig> local_project;
  std::vector<LocalProjectConfig> local_projects;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// The configuration used before any file is read; its node_id is empty until a loaded file
// is repaired.
AppConfig default_app_config();

LocalProjectConfig clone_local_project(const LocalProjectConfig& project);

}  // namespace kivo
