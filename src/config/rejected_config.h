#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace kivo {

// How many kept copies of rejected configuration files stay beside config.json.
inline constexpr int KEPT_REJECTED_CONFIGS = 5;

// Before config.json is written over: when the reader rejects the file now in place, copy it
// to "config.json.rejected-<UTC time>" beside it, keep only the newest KEPT_REJECTED_CONFIGS
// such copies and write one line to standard error naming both files and the reader's
// reason. A file that is missing, unreadable or valid is left alone. Fails only when a
// rejected file could not be copied; then it must not be written over.
std::expected<void, std::error_code> keep_rejected_config(const std::filesystem::path& file);

}  // namespace kivo
