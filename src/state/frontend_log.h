#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "src/platform/append_file.h"
#include "src/state/config_state.h"

namespace kivo {

// "[{timestamp}] [{LEVEL}] {message}": the level fully upper-cased, the message unchanged.
std::string frontend_log_line(std::string_view timestamp, std::string_view level,
                              std::string_view message);

// The command body: outside debug mode nothing happens. In debug mode the line goes to
// standard error first, then to the log file under its mutex; a mutex marked by a failed
// holder skips the file, and a failed write is ignored.
void log_from_frontend(ConfigState& state, std::string_view level, std::string_view message);

// Opens `dir`/frontend_debug.log for appending, its folder created first (a failure there is
// ignored). None when the file cannot be opened.
std::unique_ptr<platform::AppendFile> open_frontend_log(const std::filesystem::path& dir);

}  // namespace kivo
