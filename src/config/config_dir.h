#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kivo {

// The shell's per-user configuration directory (config.json, frontend_debug.log), or
// nothing when the platform cannot name one. Once cache_app_config_dir has run this is the
// cached value; before that each call looks the directory up again, moving the earlier
// product's directory into place first, and caches nothing.
std::optional<std::filesystem::path> app_config_dir();

// The first step of the setup hook: looks the directory up, moves the earlier product's
// directory into place once, and fixes the result (a path or nothing) for the rest of the
// process. Later calls return the cached value.
std::optional<std::filesystem::path> cache_app_config_dir();

// app_config_dir joined with "config.json".
std::optional<std::filesystem::path> config_file_path();

// Moves the earlier product's configuration directory to `dir` when `dir` does not exist
// yet; every failure ends the move silently.
void migrate_legacy_config_dir(const std::filesystem::path& dir);

// The move itself, from a known earlier directory: rename, else a recursive copy that
// leaves the earlier directory in place.
void move_legacy_config_dir(const std::filesystem::path& legacy, const std::filesystem::path& dir);

// Copies `source` (a folder tree or one file) to `destination`. The first failure ends the
// copy and is the result; whatever was copied before it stays.
std::expected<void, std::error_code> copy_dir_recursive(const std::filesystem::path& source,
                                                        const std::filesystem::path& destination);

}  // namespace kivo
