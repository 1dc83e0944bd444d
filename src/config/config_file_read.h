#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "src/config/app_config.h"

namespace kivo {

// What reading config.json found: no file to read (missing or unreadable), a file the reader
// rejects with its reason, or the parsed configuration.
struct ConfigFileAbsent {};
struct ConfigFileRejected {
  std::string reason;
};
using ConfigFileRead = std::variant<ConfigFileAbsent, ConfigFileRejected, AppConfig>;

// Reads and parses `file` with the reading rules of config.json (valid UTF-8, then the strict
// reader). Never fails and writes nothing.
ConfigFileRead read_config_file(const std::filesystem::path& file);

}  // namespace kivo
