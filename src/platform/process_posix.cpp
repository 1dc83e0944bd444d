#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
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

std::vector<char*> make_argv(std::string& program, std::span<const std::string> args,
                             std::vector<std::string>& storage) {
  storage.assign(args.begin(), args.end());
  std::vector<char*> argv;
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
  if (rc != 0) return std::unexpected(os_error_text(rc));
  // Nobody waits for the program, but its exit status must still be collected.
  std::thread([pid] { (void)wait_for(pid); }).detach();
  return {};
}

namespace {

// An anonymous file in memory for one output stream; the program writes it through its own
// descriptor, so it lives as long as either side holds it.
std::expected<FileDescriptor, std::string> output_file(const char* name) {
  FileDescriptor file(::memfd_create(name, MFD_CLOEXEC));
  if (!file) return std::unexpected(os_error_text(errno));
  return file;
}

std::string read_whole(const FileDescriptor& file) {
  std::string data;
  std::array<char, 8192> buffer{};
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(file.get(), buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return data;
    data.append(buffer.data(), static_cast<std::size_t>(got));
    offset += got;
  }
}

// Suspends until the program has ended: its process descriptor becomes readable then. Where
// the system has no process descriptors, the end is polled on a timer.
asio::awaitable<void> wait_for_end(pid_t pid) {
  const auto executor = co_await asio::this_coro::executor;
  const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (descriptor >= 0) {
    asio::posix::stream_descriptor end(executor, descriptor);
    co_await end.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
    co_return;
  }
  asio::steady_timer poll(executor);
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid) {
      co_return;
    }
    poll.expires_after(std::chrono::milliseconds(50));
    co_await poll.async_wait(asio::use_awaitable);
  }
}

}  // namespace

asio::awaitable<std::expected<ProcessOutput, std::string>> run_and_capture(
    std::string program, std::vector<std::string> args) {
  std::vector<std::string> storage;
  auto argv = make_argv(program, args, storage);
  auto out = output_file("program-output");
  if (!out) co_return std::unexpected(out.error());
  auto err = output_file("program-errors");
  if (!err) co_return std::unexpected(err.error());

  pid_t pid = 0;
  {
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out->get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err->get(), STDERR_FILENO);
    const int rc =
        ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (rc != 0) co_return std::unexpected(os_error_text(rc));
  }

  co_await wait_for_end(pid);
  auto code = wait_for(pid);
  if (!code) co_return std::unexpected(code.error());
  ProcessOutput output;
  output.exit_code = *code;
  output.standard_output = read_whole(*out);
  output.standard_error = read_whole(*err);
  co_return output;
}

}  // namespace kivo::platform
