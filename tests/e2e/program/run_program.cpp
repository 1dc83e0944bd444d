/*
 * Starts child processes with posix_spawnp and hands back failures as text in a std::expected.
 * run_program is built on start_program: it passes the test's own environment and one log for both
 * output streams, then blocks until the child has been reaped. start_program returns while the
 * child may still be running, so its caller owns the pid and has to wait for it.
 */
#include "tests/e2e/program/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace kivo::e2e {

namespace {

// The pointers into `texts` that exec functions take, null-terminated.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  // The result points into `texts`, so the vector and its strings must stay alive and unchanged
  // until the spawn call has returned.
  std::vector<char*> pointers;
  for (auto& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::expected<pid_t, std::string> start_program(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& environment,
                                                const std::filesystem::path& output,
                                                const std::filesystem::path& errors) {
  // Copies, because the spawn interface takes char* to writable text and the parameters are const.
  std::vector<std::string> argv_text = argv;
  std::vector<std::string> environment_text = environment;
  const auto argv_pointers = pointers_to(argv_text);
  const auto environment_pointers = pointers_to(environment_text);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // run_program gives the same file for both streams; O_APPEND keeps the two separately opened
  // descriptors from overwriting each other's output.
  constexpr int flags = O_WRONLY | O_CREAT | O_APPEND;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), flags, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), flags, 0600);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, which is why `failed` and not errno goes to
  // strerror.
  const int failed = posix_spawnp(&pid, argv_pointers[0], &actions, nullptr, argv_pointers.data(),
                                  environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::unexpected(argv.front() + ": " + std::strerror(failed));
  return pid;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

std::expected<void, std::string> run_program(const std::vector<std::string>& argv,
                                             const std::filesystem::path& log) {
  std::string command;
  for (const auto& word : argv)
    command += (command.empty() ? "" : " ") + word;
  const auto started = start_program(argv, current_environment(), log, log);
  if (!started) return std::unexpected(command + ": could not be started: " + started.error());
  int status = 0;
  // A child ended by a signal has no exit code, so WIFEXITED is asked before WEXITSTATUS.
  if (::waitpid(*started, &status, 0) != *started || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::unexpected(command + ": failed (see " + log.string() + ")");
  return {};
}

}  // namespace kivo::e2e
