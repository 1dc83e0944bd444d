#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivo::e2e {

// The real program, started with its configuration under a folder of the test's own
// (XDG_CONFIG_HOME) on the test's display.
class ProgramUnderTest {
 public:
  // `environment`: "NAME=value" entries that replace the inherited ones of those names.
  ProgramUnderTest(std::filesystem::path config_home, std::vector<std::string> arguments = {},
                   std::vector<std::string> environment = {});
  ~ProgramUnderTest();  // a program still running is ended; a sanitizer report fails the test
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  // The exit code once the program ended within the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  std::string stderr_text() const;
  // Sends a signal to the running program, as a desktop or a terminal does.
  void send_signal(int signal) const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path stderr_file_;
  std::optional<int> exit_code_;
};

// The program's files under a config home.
std::filesystem::path config_file(const std::filesystem::path& config_home);
std::filesystem::path window_state_file(const std::filesystem::path& config_home);

// Waits until `done` answers true, polling every 100 ms.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout);

std::string read_file(const std::filesystem::path& file);

}  // namespace kivo::e2e
