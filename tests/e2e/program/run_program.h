#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::e2e {

// Starts a program (a path, or a name looked up on PATH) with the environment given ("NAME=value"
// entries), its standard output and error appended to the files given, and none of the test's
// other descriptors: an inherited listening socket of a stub server would keep its port taken
// (and connections to it unanswered) after the test closed the server. Fails with the reason.
std::expected<pid_t, std::string> start_program(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& environment,
                                                const std::filesystem::path& output,
                                                const std::filesystem::path& errors);

// The test process's own environment, as start_program takes it.
std::vector<std::string> current_environment();

// Runs a program found on PATH in the test's environment and waits for it; its output goes to
// `log`. Fails with the command line.
std::expected<void, std::string> run_program(const std::vector<std::string>& argv,
                                             const std::filesystem::path& log);

}  // namespace kivo::e2e
