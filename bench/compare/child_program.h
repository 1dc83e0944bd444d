#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bench {

// The environment variable that names the descriptor on which a measured program writes its
// event lines ("<name> <value>...", one a line).
inline constexpr const char* EVENT_FD_VARIABLE = "BENCH_EVENT_FD";

// A program a benchmark starts: a private home (HOME and the XDG folders under a new temporary
// folder, so engines and the shell find the same empty state every time), its output in a log
// there, and an event pipe it writes to. Ended (SIGTERM, then SIGKILL) and cleaned up when
// destroyed, which returns once the helper processes it started have ended too.
class ChildProgram {
 public:
  using Clock = std::chrono::steady_clock;

  // `environment` entries ("NAME=value") are added to or replace the parent's; `prepare` may
  // write files into the private home before the program starts.
  ChildProgram(std::vector<std::string> arguments, std::vector<std::string> environment = {},
               const std::function<void(const std::filesystem::path& home)>& prepare = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Taken just before the program was started (CLOCK_MONOTONIC, as the events' stamps).
  Clock::time_point started() const { return started_; }
  const std::filesystem::path& home() const { return home_; }

  // The next event line, or nothing when none came before the deadline or the pipe closed.
  std::optional<std::string> next_event(Clock::time_point deadline);
  // The next event line whose first word is `name`, skipping others.
  std::optional<std::string> wait_for_event(std::string_view name, Clock::time_point deadline);
  // The exit code once the program ended before the deadline.
  std::optional<int> wait_for_exit(Clock::time_point deadline);
  // What the program wrote to stdout and stderr.
  std::string output() const;

 private:
  pid_t pid_ = -1;
  int events_ = -1;
  std::string buffered_;
  Clock::time_point started_;
  std::filesystem::path home_;
  std::optional<int> exit_code_;
};

// Seconds of a CLOCK_MONOTONIC stamp in nanoseconds as a program writes it, as a time point.
ChildProgram::Clock::time_point stamp_time(long long nanoseconds);

// For the measured programs: takes the event descriptor named by EVENT_FD_VARIABLE out of the
// environment (so the engine's helper processes neither see nor inherit it); call first in main.
void claim_event_channel();
// Writes one event line there, when there is one.
void write_event(std::string_view line);
// For a program that answers page calls: takes the CPU its process tree has spent so far.
void mark_calls_start();
// Writes the event "samples" with the gaps between consecutive arrivals at a handler, in
// microseconds, comma-separated (one gap is one round trip when each call follows the answer),
// and the event "cpu" with the microseconds the UI process and the web processes spent per
// call since mark_calls_start.
void write_call_samples(std::span<const std::chrono::steady_clock::time_point> arrivals);
// CLOCK_MONOTONIC in nanoseconds, the stamp of the events.
long long monotonic_stamp();

}  // namespace bench
