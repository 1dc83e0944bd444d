/*
 * Starts a program in a throwaway home and follows it through an event pipe, and also holds the
 * program's own end of that pipe. The constructor passes the descriptor's number in the
 * environment; the child claims it, and the lines it writes with write_event are split out of
 * `buffered_` by next_event. wait_for_exit keeps the exit code, which the destructor checks before
 * it sends a signal. In the child, claim_event_channel must come before write_event, and
 * mark_calls_start before write_call_samples, since each pair shares a variable of the process.
 */
#include "bench/compare/child_program.h"

#include "bench/compare/process_memory.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {

namespace {

// The descriptor a child finds its event pipe on.
constexpr int CHILD_EVENT_FD = 3;

std::filesystem::path new_private_home() {
  // mkdtemp writes the chosen name over the X's in place, so the pattern is a mutable string and
  // becomes a path only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path home = pattern;
  for (const char* folder : {".config", ".cache", ".local/share", "runtime"}) {
    std::filesystem::create_directories(home / folder);
  }
  // The XDG rules ask for a runtime folder that its owner alone can enter.
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  return home;
}

std::string variable_name(std::string_view entry) {
  return std::string(entry.substr(0, entry.find('=')));
}

// The engine's helper processes outlive the program that started them for a while. The
// benchmark adopts them (instead of the system's first process) so that it can wait for them.
void adopt_orphaned_helpers() {
  // Being a function static, this runs at the first launch only; a failure is remembered and makes
  // later launches throw too.
  static const bool adopted = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  if (!adopted) throw std::runtime_error("could not adopt the programs' helper processes");
}

// Waits until every process of the group `group` has ended and been reaped: the program and the
// helpers it left. What is still there after a few seconds is killed.
void wait_for_group_end(pid_t group) {
  // A negative pid makes waitpid reap children of that group, which includes orphaned helpers once
  // they have been adopted. A result of 0 means some still run. After the SIGKILL the loop goes
  // on, because killed processes must be reaped as well.
  const auto deadline = ChildProgram::Clock::now() + std::chrono::seconds(5);
  bool killed = false;
  for (;;) {
    const pid_t reaped = ::waitpid(-group, nullptr, WNOHANG);
    if (reaped < 0) return;  // none of the group is left
    if (reaped > 0) continue;
    if (!killed && ChildProgram::Clock::now() >= deadline) {
      ::kill(-group, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

ChildProgram::ChildProgram(std::vector<std::string> arguments, std::vector<std::string> environment,
                           const std::function<void(const std::filesystem::path&)>& prepare)
    : home_(new_private_home()) {
  // The private folders already exist here, so `prepare` can write straight into them.
  if (prepare) prepare(home_);
  environment.push_back("HOME=" + home_.string());
  environment.push_back("XDG_CONFIG_HOME=" + (home_ / ".config").string());
  environment.push_back("XDG_CACHE_HOME=" + (home_ / ".cache").string());
  environment.push_back("XDG_DATA_HOME=" + (home_ / ".local/share").string());
  environment.push_back("XDG_RUNTIME_DIR=" + (home_ / "runtime").string());
  environment.push_back(std::string(EVENT_FD_VARIABLE) + "=" + std::to_string(CHILD_EVENT_FD));

  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = variable_name(*entry);
    bool replaced = false;
    // Entries are matched by name, so a parent's "HOME=/a" is dropped in favour of the private one
    // and the child never gets both.
    for (const auto& added : environment)
      replaced = replaced || variable_name(added) == name;
    if (!replaced) env_text.emplace_back(*entry);
  }
  env_text.insert(env_text.end(), environment.begin(), environment.end());
  // These pointers refer to the strings in `env_text`, which must not grow or change from here
  // until the spawn.
  std::vector<char*> env;
  for (auto& text : env_text)
    env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& text : arguments)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  adopt_orphaned_helpers();
  int pipe_fds[2];
  // Close-on-exec keeps the original descriptors out of the child; the copy made by dup2 at
  // CHILD_EVENT_FD lacks the flag and stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  events_ = pipe_fds[0];
  const std::string log = (home_ / "output.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], CHILD_EVENT_FD);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // A process group of its own, which its helpers join: the end of a launch is the end of the
  // group, so that no launch pays for the helpers of the one before.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid its group id too, which is why the destructor can pass `pid_` to
  // wait_for_group_end.
  posix_spawnattr_setpgroup(&attributes, 0);
  started_ = Clock::now();
  // posix_spawn does not search PATH, so the first argument has to be a path to the program, and
  // `arguments` must not be empty.
  const int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // The parent's write end is closed by now; if it stayed open, next_event would not see the pipe
  // end when the program exits.
  if (failed != 0) {
    ::close(events_);
    throw std::runtime_error("could not start " + arguments[0]);
  }
}

ChildProgram::~ChildProgram() {
  // A stored exit code means the program has been reaped and its pid may belong to another
  // process, so it is not signalled.
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(Clock::now() + std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  if (pid_ > 0) wait_for_group_end(pid_);
  ::close(events_);
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(home_, error);
}

std::optional<std::string> ChildProgram::next_event(Clock::time_point deadline) {
  for (;;) {
    // Lines already buffered are returned even after the deadline. If one read brings "a 1\nb
    // 2\nc", two calls return "a 1" and "b 2", while "c" waits for its newline.
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast cuts to whole milliseconds, so 0.7 ms left counts as expired.
    if (left <= 0) return std::nullopt;
    pollfd waiting{events_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (::poll(&waiting, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[65536];
    const ssize_t got = ::read(events_, chunk, sizeof chunk);
    // At the end of the pipe an unfinished last line stays in the buffer and is not returned.
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> ChildProgram::wait_for_event(std::string_view name,
                                                        Clock::time_point deadline) {
  while (auto line = next_event(deadline)) {
    // An event without values has no space; find then gives npos and the whole line is compared.
    // Skipped events are consumed, so a later call cannot find them.
    if (std::string_view(*line).substr(0, line->find(' ')) == name) return line;
  }
  return std::nullopt;
}

std::optional<int> ChildProgram::wait_for_exit(Clock::time_point deadline) {
  while (!exit_code_) {
    int status = 0;
    // The status can be collected only once, hence the stored code, which later calls return at
    // once. The check precedes the deadline test, so a past deadline still gets one look.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Death by a signal is reported as shells do: SIGKILL, 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_code_;
}

std::string ChildProgram::output() const {
  std::ifstream in(home_ / "output.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ChildProgram::Clock::time_point stamp_time(long long nanoseconds) {
  // libstdc++'s steady clock is CLOCK_MONOTONIC.
  return ChildProgram::Clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

long long monotonic_stamp() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

namespace {

int event_fd = -1;

}  // namespace

void claim_event_channel() {
  const char* text = std::getenv(EVENT_FD_VARIABLE);
  // Without the variable `event_fd` stays -1 and write_event does nothing, so the program also
  // runs on its own.
  if (text == nullptr) return;
  event_fd = std::atoi(text);
  ::fcntl(event_fd, F_SETFD, FD_CLOEXEC);
  ::unsetenv(EVENT_FD_VARIABLE);
}

void write_event(std::string_view line) {
  const int fd = event_fd;
  if (fd < 0) return;
  std::string out(line);
  out.push_back('\n');
  // A pipe may take only part of a line, so the rest is written from where the last write stopped.
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t wrote = ::write(fd, out.data() + done, out.size() - done);
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

namespace {

TreeCpu calls_start;

}  // namespace

void mark_calls_start() {
  calls_start = process_tree_cpu(::getpid());
}

void write_call_samples(std::span<const std::chrono::steady_clock::time_point> arrivals) {
  // The CPU is read before the text is built, so that formatting the samples is not charged to the
  // calls.
  const TreeCpu end = process_tree_cpu(::getpid());
  std::string line = "samples";
  // Three arrivals at 0, 120 and 250 us give the two gaps 120 and 130, but the CPU below is
  // divided by all three calls.
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    line.push_back(i == 1 ? ' ' : ',');
    line.append(std::to_string(
        std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count()));
  }
  write_event(line);
  // At least 1, so that no arrivals cannot divide by zero. For 3 calls and 600,000 ns the event
  // says 200 us per call.
  const double calls = static_cast<double>(std::max<std::size_t>(arrivals.size(), 1));
  write_event("cpu " + std::to_string((end.ui_ns - calls_start.ui_ns) / calls / 1000) + " " +
              std::to_string((end.web_ns - calls_start.web_ns) / calls / 1000));
}

}  // namespace bench
