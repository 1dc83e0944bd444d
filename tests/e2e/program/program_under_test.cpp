#include "tests/e2e/program/program_under_test.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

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
  environment.push_back("XDG_CONFIG_HOME=" + config_home.string());
  auto replaced = [&](std::string_view entry) {
    for (const auto& own : environment) {
      const std::string_view name = std::string_view(own).substr(0, own.find('=') + 1);
      if (entry.starts_with(name)) return true;
    }
    return false;
  };
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) env_text.emplace_back(*entry);
  }
  env_text.insert(env_text.end(), environment.begin(), environment.end());
  std::vector<char*> env;
  for (auto& text : env_text)
    env.push_back(text.data());
  env.push_back(nullptr);

  std::vector<std::string> argv_text{KIVO_PROGRAM_PATH};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argv_text)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("the program could not be started");
}

ProgramUnderTest::~ProgramUnderTest() {
  if (pid_ <= 0) return;
  if (!exit_code_) {
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  // A sanitizer build reports on stderr; the report fails the test even when the test ended
  // the program itself and never looked at its exit code.
  const std::string text = stderr_text();
  if (has_sanitizer_report(text)) ADD_FAILURE() << "the program reported:\n" << text;
}

std::optional<int> ProgramUnderTest::wait_for_exit(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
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

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kivo::e2e
