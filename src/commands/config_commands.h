#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/state/config_state.h"

namespace kivo {

struct BootstrapState {
  std::string server_url;
  bool config_exists = false;
};

struct LocalNodeIdentity {
  std::string node_id;
};

nlohmann::ordered_json to_json(const BootstrapState& bootstrap);
nlohmann::ordered_json to_json(const LocalNodeIdentity& identity);

std::string get_server_url(ConfigState& state);

// Validates, normalises, stores and saves the server URL; answers the stored text. Errors:
// "Server URL cannot be empty", "Server URL must be a valid http or https URL", "Server URL
// must not include credentials", "Server URL must not include a query or fragment" (nothing
// changes), or the save's text (the new URL stays in memory, config_exists untouched).
std::expected<std::string, std::string> set_server_url(ConfigState& state, std::string_view url);

// config_exists is true only while the flag is set and config.json is still there.
BootstrapState get_bootstrap_state(ConfigState& state);

// Replaces the whole configuration by the defaults and saves it.
std::expected<void, std::string> reset_config(ConfigState& state);

// The configuration file's path as text. Error: "Could not determine config path".
std::expected<std::string, std::string> get_config_path_cmd();

// Writes a default config.json when there is none (the configuration in memory and
// config_exists stay as they are), then opens it in the system's editor.
std::expected<void, std::string> open_config_file();

// Creates the configuration directory and opens it in the system's file manager.
std::expected<void, std::string> open_config_directory();

LocalNodeIdentity get_local_node_identity(ConfigState& state);

}  // namespace kivo
