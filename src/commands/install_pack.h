#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/app_handle.h"
#include "framework/core/async_runtime.h"
#include "framework/core/dialogs.h"
#include "src/platform/process.h"

namespace kivo {

// The compose files of a built-in pack, in run order; none for an unknown name (matched
// exactly: case-sensitive, untrimmed).
std::optional<std::span<const std::string_view>> find_install_pack(std::string_view pack_name);

// The question asked before anything runs.
hostkit::MessageBoxOptions install_pack_question(std::string_view pack_name);

// What pack installation needs from the system: a Yes/No box, a program run, both waited for
// by the task, and the folder holding the compose files.
struct PackInstaller {
  std::function<hostkit::Task<bool>(hostkit::MessageBoxOptions)> confirm;
  std::function<hostkit::Task<std::expected<platform::ProcessOutput, std::string>>(
      std::string program, std::vector<std::string> arguments)>
      run;
  std::filesystem::path compose_dir;
};

// Asks the user, then runs "docker compose -f <file> up -d" for each file of the pack and
// answers the trimmed outputs joined by "\n". The task waits for the box and for each run
// without holding a worker. Errors: "Unknown install pack: {}", "Installation cancelled.",
// "Failed to run docker compose: {}", or the failing run's trimmed standard error.
hostkit::Task<std::expected<std::string, std::string>> install_pack(std::string pack_name,
                                                                    PackInstaller installer);

// The installer of the running program: the runtime's message box and a real docker run.
PackInstaller system_pack_installer(hostkit::AppHandle app);

}  // namespace kivo
