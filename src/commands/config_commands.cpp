/*
 * Carries out the configuration commands on the shared ConfigState and on the file behind it. The
 * commands that change the configuration do so in memory, save it and then record that the file
 * exists. The open commands make sure that the file or directory is there before they start a
 * program on it. Failures are returned as texts, which the dispatcher passes to the page.
 */
#include "src/commands/config_commands.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/white_space.h"
#include "src/config/config_dir.h"
#include "src/config/config_store.h"
#include "src/platform/path_text.h"
#include "src/platform/process.h"
#include "src/platform/system_programs.h"
#include "src/state/url_ops.h"

namespace kivo {

namespace {

constexpr std::string_view CONFIG_FILE_NAME = "config.json";

// The error_code overload keeps a failed lookup from throwing; a missing file and one whose status
// cannot be read both give false.
bool file_metadata_readable(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

std::expected<void, std::string> start(const platform::ProgramLaunch& launch) {
  return platform::start_detached(launch.program, launch.arguments);
}

}  // namespace

nlohmann::ordered_json to_json(const BootstrapState& bootstrap) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["server_url"] = bootstrap.server_url;
  out["config_exists"] = bootstrap.config_exists;
  return out;
}

nlohmann::ordered_json to_json(const LocalNodeIdentity& identity) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["node_id"] = identity.node_id;
  return out;
}

std::string get_server_url(ConfigState& state) {
  return state.config.read()->server_url;
}

std::expected<std::string, std::string> set_server_url(ConfigState& state, std::string_view url) {
  // Trimmed before the test, so a URL of nothing but white space is refused with the same text as
  // an empty one.
  const std::string_view trimmed = base::trim_white_space(url);
  if (trimmed.empty()) return std::unexpected(std::string("Server URL cannot be empty"));
  auto normalized = normalize_server_url(trimmed);
  if (!normalized) return std::unexpected(std::move(normalized.error()));

  // Write access is taken only once the URL is accepted, so a refused one leaves the configuration
  // as it was. It is kept until the return, so the text handed back is the one just saved.
  auto config = state.config.write();
  config->server_url = std::move(*normalized);
  if (auto saved = save_config(*config); !saved) return std::unexpected(saved.error());
  *state.config_exists.write() = true;
  return config->server_url;
}

BootstrapState get_bootstrap_state(ConfigState& state) {
  BootstrapState bootstrap;
  bootstrap.server_url = state.config.read()->server_url;
  const bool flag = *state.config_exists.read();
  // The flag alone does not settle it, since the file can be deleted while the program runs; with
  // the flag set, the disk is asked as well. The flag was copied out, so its read access is not
  // held during that lookup.
  if (flag) {
    const auto file = config_file_path();
    bootstrap.config_exists = file && file_metadata_readable(*file);
  }
  return bootstrap;
}

// Replaces the whole configuration, node id included, and not just the server URL.
std::expected<void, std::string> reset_config(ConfigState& state) {
  auto config = state.config.write();
  *config = default_app_config();
  if (auto saved = save_config(*config); !saved) return std::unexpected(saved.error());
  *state.config_exists.write() = true;
  return {};
}

// Only puts the path together; the file need not exist.
std::expected<std::string, std::string> get_config_path_cmd() {
  const auto dir = app_config_dir();
  if (!dir) return std::unexpected(std::string("Could not determine config path"));
  return platform::path_text(*dir / CONFIG_FILE_NAME);
}

std::expected<void, std::string> open_config_file() {
  const auto dir = app_config_dir();
  if (!dir) return std::unexpected(std::string("Could not determine config path"));
  const std::filesystem::path file = *dir / CONFIG_FILE_NAME;
  // The program started below needs a file to open, so a missing one is first written with the
  // default settings. An existing file is left alone.
  if (!file_metadata_readable(file)) {
    if (auto saved = save_config(default_app_config()); !saved) {
      return std::unexpected(saved.error());
    }
  }
  if (auto started = start(platform::open_text_file_launch(platform::path_text(file))); !started) {
    return std::unexpected(fmt::format("Failed to open config: {}", started.error()));
  }
  return {};
}

std::expected<void, std::string> open_config_directory() {
  const auto dir = app_config_dir();
  if (!dir) return std::unexpected(std::string("Could not determine config directory"));
  std::error_code error;
  // A directory that already exists is no error for this call, so it can run each time without a
  // test beforehand.
  std::filesystem::create_directories(*dir, error);
  if (error)
    return std::unexpected(fmt::format("Failed to create config dir: {}", error.message()));
  if (auto started = start(platform::open_folder_launch(platform::path_text(*dir))); !started) {
    return std::unexpected(fmt::format("Failed to open directory: {}", started.error()));
  }
  return {};
}

LocalNodeIdentity get_local_node_identity(ConfigState& state) {
  return {state.config.read()->node_id};
}

}  // namespace kivo
