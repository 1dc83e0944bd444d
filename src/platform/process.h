#pragma once

#include <asio/awaitable.hpp>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform {

// What a finished program left behind. The streams are raw bytes as the program wrote them.
struct ProcessOutput {
  int exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// Starts `program` (found by the system's usual program search) with `args` and returns
// without waiting. The arguments reach the program as separate arguments, never through a
// shell. The error is the system's description of why it could not start.
std::expected<void, std::string> start_detached(std::string_view program,
                                                std::span<const std::string> args);

// Runs `program` with `args`, empty standard input, and waits for it with no time limit,
// capturing both output streams. The error says why it could not be started or waited for.
// The task waits for the program's end without holding a thread. The streams go to files
// that only the program and this task hold, so a task abandoned while the program runs (the
// run time shut down, the process ended) leaves the program to finish on its own: it never
// meets a closed pipe.
asio::awaitable<std::expected<ProcessOutput, std::string>> run_and_capture(
    std::string program, std::vector<std::string> args);

}  // namespace kivo::platform
