/*
 * Runs the program as a child process with a config folder of the test's choosing, and offers
 * helpers for polling and reading files. The constructor throws if the start fails, so a finished
 * object has a child to follow. wait_for_exit collects the child and stores its exit code; from
 * then on send_signal and the destructor leave that process id alone. The child's stderr goes to a
 * file, so it can be read both while the program runs and after it ended.
 */
#include "tests/e2e/program/program_under_test.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/program/run_program.h"

namespace kivo::e2e {

namespace {

// An AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report.
bool has_sanitizer_report(const std::string& stderr_text) {
  static const std::regex report(R"(SUMMARY: [A-Za-z]*Sanitizer:|: runtime error: )");
  return std::regex_search(stderr_text, report);
}

}  // namespace

ProgramUnderTest::ProgramUnderTest(std::filesystem::path config_home,
                                   std::vector<std::string> arguments,
                                   std::vector<std::string> environment)
    : stderr_file_(config_home / "program-stderr.log") {
  // The test's own entries replace the inherited ones of the same names.
  environment.push_back("XDG_CONFIG_HOME=" + config_home.string());
  // Compares names with the equals sign included: an own entry "HOME=/tmp/x" replaces "HOME=/root"
  // but not "HOMEPAGE=...". Each own entry must contain "=", since without it the prefix is empty
  // and matches every inherited entry.
  auto replaced = [&](std::string_view entry) {
    for (const auto& own : environment) {
      if (entry.starts_with(std::string_view(own).substr(0, own.find('=') + 1))) return true;
    }
    return false;
  };
  std::vector<std::string> inherited;
  for (auto& entry : current_environment()) {
    if (!replaced(entry)) inherited.push_back(std::move(entry));
  }
  environment.insert(environment.begin(), inherited.begin(), inherited.end());
  std::vector<std::string> argv{KIVO_PROGRAM_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::error_code ignored;
  std::filesystem::remove(stderr_file_, ignored);  // a fresh log for every start
  const auto started = start_program(argv, environment, "/dev/null", stderr_file_);
  if (!started) throw std::runtime_error("the program could not be started: " + started.error());
  pid_ = *started;
}

ProgramUnderTest::~ProgramUnderTest() {
  if (pid_ <= 0) return;
  if (!exit_code_) {
    ::kill(pid_, SIGTERM);
    // SIGTERM comes first so that the program can quit normally; SIGKILL follows only after five
    // seconds.
    if (!wait_for_exit(std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      // wait_for_exit gave up without collecting the child, so it is collected here. SIGKILL
      // cannot be caught, which lets this wait do without a time limit.
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  // A sanitizer build reports on stderr; the report fails the test even when the test ended
  // the program itself and never looked at its exit code.
  const std::string text = stderr_text();
  if (has_sanitizer_report(text)) ADD_FAILURE() << "the program reported:\n" << text;
}

void ProgramUnderTest::send_signal(int signal) const {
  // Once the child has been collected, the system may give its id to another process, which must
  // not get the signal.
  if (pid_ > 0 && !exit_code_) ::kill(pid_, signal);
}

// The code is kept because waitpid hands out a child's status only once; later calls return the
// stored one. With a timeout of zero the loop is not entered, so a child that just ended goes
// unnoticed.
std::optional<int> ProgramUnderTest::wait_for_exit(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A death by signal is mapped as shells do it: SIGKILL, number 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

std::string ProgramUnderTest::stderr_text() const {
  return read_file(stderr_file_);
}

std::filesystem::path config_file(const std::filesystem::path& config_home) {
  return config_home / "kivo-desktop" / "config.json";
}

std::filesystem::path window_state_file(const std::filesystem::path& config_home) {
  return config_home / "ai.kivo.chat" / ".window-state.json";
}

// Asks before it looks at the clock, so done runs at least once, even with a timeout of zero. A
// slow done can overrun the timeout, as it is not interrupted.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// A missing file reads as empty text, so callers can poll for content before the program has
// created the file.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kivo::e2e
