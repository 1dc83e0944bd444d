#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/dialogs.h"
#include "src/platform/process.h"

namespace kivo {

// The compose files of a built-in pack, in run order; none for an unknown name (matched
// exactly: case-sensitive, untrimmed).
std::optional<std::span<const std::string_view>> find_install_pack(std::string_view pack_name);

// The question asked before anything runs.
hostkit::MessageBoxOptions install_pack_question(std::string_view pack_name);

// What pack installation needs from the system: a blocking Yes/No box, a blocking program
// run, and the folder holding the compose files.
struct PackInstaller {
  std::function<bool(const hostkit::MessageBoxOptions&)> confirm;
  std::function<std::expected<platform::ProcessOutput, std::string>(
      std::string_view program, std::span<const std::string> arguments)>
      run;
  std::filesystem::path compose_dir;
};

// Asks the user, then runs "docker compose -f <file> up -d" for each file of the pack and
// answers the trimmed outputs joined by "\n". Blocks; never call it on the UI thread.
// Errors: "Unknown install pack: {}", "Installation cancelled.", "Failed to run docker
// compose: {}", or the failing run's trimmed standard error.
std::expected<std::string, std::string> install_pack(std::string_view pack_name,
                                                     const PackInstaller& installer);

// The installer of the running program: the dialog plugin's box and a real docker run.
PackInstaller system_pack_installer(std::function<bool(const hostkit::MessageBoxOptions&)> confirm);

}  // namespace kivo
