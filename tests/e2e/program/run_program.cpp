#include "tests/e2e/program/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kivo::e2e {

std::expected<void, std::string> run_program(const std::vector<std::string>& argv,
                                             const std::filesystem::path& log) {
  std::string command;
  std::vector<std::string> text = argv;
  std::vector<char*> pointers;
  for (auto& word : text) {
    command += (command.empty() ? "" : " ") + word;
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::unexpected(command + ": could not be started");
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::unexpected(command + ": failed (see " + log.string() + ")");
  return {};
}

}  // namespace kivo::e2e
