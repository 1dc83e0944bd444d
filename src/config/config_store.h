#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/timestamp.h"
#include "src/config/app_config.h"

namespace kivo {

using base::now_utc_timestamp;

// The configuration to use and whether a configuration file was read and parsed.
struct LoadedConfig {
  AppConfig config;
  bool config_exists = false;
};

// Reads config.json from app_config_dir once at start-up. A missing, unreadable or invalid
// file gives the defaults (and false) and is left untouched; a parsed file is repaired and,
// when the repair changed it, saved (a failed save is ignored). Never fails, prints nothing.
LoadedConfig load_app_config();

// The same for the configuration directory `dir` (nothing: no directory).
LoadedConfig load_app_config_from(const std::optional<std::filesystem::path>& dir);

// Writes config.json in app_config_dir with the configuration's exact text, replacing the
// file as a whole. Errors: "Could not determine config directory", "Failed to create config
// dir: {}", "Failed to serialize config: {}", "Failed to write config: {}".
std::expected<void, std::string> save_config(const AppConfig& config);

// The same for the configuration directory `dir` (nothing: no directory).
std::expected<void, std::string> save_config_to(const std::optional<std::filesystem::path>& dir,
                                                const AppConfig& config);

}  // namespace kivo
