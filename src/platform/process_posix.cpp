/*
 * Starts programs through posix_spawnp with /dev/null as standard input. Both entry points build
 * the argument array with make_argv and collect the exit status with wait_for: the detached start
 * on a background thread, the captured run after both output pipes have been read. Reading comes
 * before waiting, so a program with much output can't block on a full pipe while this side waits
 * for its exit.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "base/native/file_descriptor.h"
#include "src/platform/process.h"

extern char** environ;

namespace kivo::platform {

namespace {

using base::native::FileDescriptor;

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Ties the init and destroy calls to a scope, so early returns release the actions too.
class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The returned pointers refer to the characters of `program` and `storage`, so both must outlive
// the spawn call unmodified. `storage` is filled before the first pointer is taken, because
// growing it later could move the strings.
std::vector<char*> make_argv(std::string& program, std::span<const std::string> args,
                             std::vector<std::string>& storage) {
  storage.assign(args.begin(), args.end());
  std::vector<char*> argv;
  // Two extra slots hold the program name and the closing null: two arguments need four entries.
  argv.reserve(storage.size() + 2);
  argv.push_back(program.data());
  for (auto& arg : storage)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Waits for `pid` and returns its exit code (128 + signal for a killed program).
std::expected<int, std::string> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait before the program has ended, so EINTR tries again.
    if (errno != EINTR) return std::unexpected(os_error_text(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::expected<void, std::string> start_detached(std::string_view program,
                                                std::span<const std::string> args) {
  std::string name(program);
  std::vector<std::string> storage;
  auto argv = make_argv(name, args, storage);
  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, name.c_str(), actions.get(), nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return std::unexpected(os_error_text(rc));
  // Nobody waits for the program, but its exit status must still be collected.
  std::thread([pid] { (void)wait_for(pid); }).detach();
  return {};
}

std::expected<ProcessOutput, std::string> run_and_capture(std::string_view program,
                                                          std::span<const std::string> args) {
  std::string name(program);
  std::vector<std::string> storage;
  auto argv = make_argv(name, args, storage);

  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  // Close-on-exec keeps the original pipe descriptors out of the started program; the dup2 copies
  // on its standard streams don't carry the flag.
  if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
  FileDescriptor out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe.data(), O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
  FileDescriptor err_read(err_pipe[0]), err_write(err_pipe[1]);

  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, name.c_str(), actions.get(), nullptr, argv.data(), environ);
  // The program has its own copies by now. With these left open, read would not report the end of
  // a stream and the loop below would not finish.
  out_write.reset();
  err_write.reset();
  if (rc != 0) return std::unexpected(os_error_text(rc));

  // Both streams are drained together so that a program filling one pipe never stalls.
  ProcessOutput output;
  std::array<pollfd, 2> fds{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&output.standard_output, &output.standard_error};
  std::array<char, 8192> buffer{};
  int open_streams = 2;
  std::string read_error;
  while (open_streams > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      read_error = os_error_text(errno);
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Without events a read could block. A hang-up appears in revents unasked, so the end of a
      // stream passes this test.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so the finished stream drops out while the other
        // continues.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  auto code = wait_for(pid);
  if (!code) return std::unexpected(code.error());
  if (!read_error.empty()) return std::unexpected(read_error);
  output.exit_code = *code;
  return output;
}

}  // namespace kivo::platform
