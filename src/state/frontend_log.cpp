/*
 * Turns frontend messages into log lines and, in debug mode, sends each one to standard error and
 * to the log file if the state holds one.
 */
#include "src/state/frontend_log.h"

#include <system_error>

#include "base/stderr_line.h"
#include "base/timestamp.h"
#include "base/upper_case.h"
#include "src/state/shell_constants.h"

namespace kivo {

std::string frontend_log_line(std::string_view timestamp, std::string_view level,
                              std::string_view message) {
  const std::string upper_level = base::to_upper_full(level);
  std::string line;
  // The 6 counts the fixed characters: "[" is 1, "] [" is 3 and "] " is 2.
  line.reserve(timestamp.size() + upper_level.size() + message.size() + 6);
  line.append("[").append(timestamp).append("] [").append(upper_level).append("] ");
  line.append(message);
  return line;
}

void log_from_frontend(ConfigState& state, std::string_view level, std::string_view message) {
  if (!state.debug) return;
  std::string line = frontend_log_line(base::now_utc_timestamp(), level, message);
  base::write_stderr_line(line);
  // Added after the standard error call, which gets the bare line; the file receives text and
  // newline in one write.
  line.push_back('\n');
  if (auto log = state.frontend_log.try_lock_unpoisoned()) {
    const std::unique_ptr<platform::AppendFile>& file = **log;
    // Null as long as no file has been put into the state, which starts without one.
    if (file) (void)file->write(line);
  }
}

std::unique_ptr<platform::AppendFile> open_frontend_log(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / FRONTEND_LOG_FILE_NAME;
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  return platform::AppendFile::open(file);
}

}  // namespace kivo
