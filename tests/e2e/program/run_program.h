#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::e2e {

// Runs a program found on PATH and waits for it; its output goes to `log`. Fails with the
// command line.
std::expected<void, std::string> run_program(const std::vector<std::string>& argv,
                                             const std::filesystem::path& log);

}  // namespace kivo::e2e
