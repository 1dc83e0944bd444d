/*
 * Maps a pack name to a fixed list of compose files and starts them one after another with docker
 * once the user has agreed. install_pack looks the name up first, then asks, then runs, so an
 * unknown name raises no question and a refusal starts no process. The question, the process run
 * and the folder all come in through PackInstaller; system_pack_installer fills in the real
 * process run and the built-in folder, while its caller supplies the question.
 */
#include "src/commands/install_pack.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "base/utf16.h"
#include "base/white_space.h"
#include "src/commands/pack_compose_dir.h"
#include "src/platform/path_text.h"

namespace kivo {

namespace {

// Both members are views into constants that live as long as the program, so a span handed out
// from a row stays valid after the lookup.
struct InstallPackRow {
  std::string_view name;
  std::span<const std::string_view> compose_files;
};

constexpr std::array<std::string_view, 1> CORE_FILES{"docker-compose.yml"};
constexpr std::array<std::string_view, 1> FLOWS_FILES{"docker-compose.flowise.yml"};
// Array order is run order: the second file is started only after the run for the first has exited
// with 0.
constexpr std::array<std::string_view, 2> SOCIAL_FILES{"docker-compose.postiz.yml",
                                                       "docker-compose.kitsune.yml"};
constexpr std::array<std::string_view, 1> CHATDEV_FILES{"docker-compose.chatdev.yml"};
constexpr std::array<std::string_view, 1> TRAINING_FILES{"docker-compose.unsloth.yml"};

// The count in the type must match the rows. A spare row would be value-initialised with an empty
// name, which an empty pack name would then match.
constexpr std::array<InstallPackRow, 5> INSTALL_PACKS{{
    {"core", CORE_FILES},
    {"flows", FLOWS_FILES},
    {"social", SOCIAL_FILES},
    {"chatdev", CHATDEV_FILES},
    {"training", TRAINING_FILES},
}};

// Program output decoded as UTF-8 (invalid sequences become U+FFFD), trimmed at both ends.
std::string clean_output(const std::string& bytes) {
  const std::string text = base::utf16_to_utf8(base::utf8_to_utf16(bytes));
  return std::string(base::trim_white_space(text));
}

}  // namespace

std::optional<std::span<const std::string_view>> find_install_pack(std::string_view pack_name) {
  for (const InstallPackRow& row : INSTALL_PACKS) {
    if (row.name == pack_name) return row.compose_files;
  }
  return std::nullopt;
}

hostkit::MessageBoxOptions install_pack_question(std::string_view pack_name) {
  hostkit::MessageBoxOptions options;
  options.title = "Install local services?";
  options.text = fmt::format(
      "Kivo will run 'docker compose up -d' to install and start the '{}' pack. This starts "
      "local Docker containers on your machine. Continue?",
      pack_name);
  options.level = hostkit::MessageLevel::Warning;
  options.buttons = hostkit::MessageButtons::YesNo;
  options.parent_window = std::nullopt;
  return options;
}

std::expected<std::string, std::string> install_pack(std::string_view pack_name,
                                                     const PackInstaller& installer) {
  const auto files = find_install_pack(pack_name);
  if (!files) return std::unexpected(fmt::format("Unknown install pack: {}", pack_name));
  if (!installer.confirm(install_pack_question(pack_name))) {
    return std::unexpected(std::string("Installation cancelled."));
  }
  std::string joined;
  // The separator depends on this flag and not on whether joined is empty, so a silent first run
  // still counts: outputs "" and "b" give "\nb".
  bool first = true;
  for (std::string_view file : *files) {
    const std::array<std::string, 5> arguments{
        "compose", "-f", platform::path_text(installer.compose_dir / file), "up", "-d"};
    auto output = installer.run("docker", arguments);
    if (!output) {
      return std::unexpected(fmt::format("Failed to run docker compose: {}", output.error()));
    }
    // A non-zero exit ends the loop and drops the output gathered so far. Files started by earlier
    // rounds are left running.
    if (output->exit_code != 0) return std::unexpected(clean_output(output->standard_error));
    if (!first) joined.push_back('\n');
    joined += clean_output(output->standard_output);
    first = false;
  }
  return joined;
}

PackInstaller system_pack_installer(
    std::function<bool(const hostkit::MessageBoxOptions&)> confirm) {
  return PackInstaller{std::move(confirm),
                       [](std::string_view program, std::span<const std::string> arguments) {
                         return platform::run_and_capture(program, arguments);
                       },
                       std::filesystem::path(PACK_COMPOSE_DIR)};
}

}  // namespace kivo
