/*
 * Maps command names to ids and back from one compile-time table. The rows stand in enum order, so
 * an id is also the index of its row and needs no search. The way from name to id goes through
 * lists of row indexes grouped by name length. Static assertions check both structures, so a
 * misplaced row stops the build.
 */
#include "src/commands/command_names.h"

#include <array>

namespace kivo {

namespace {

// `async` decides whether the dispatcher spawns a task for the command or serves it in place.
struct CommandRow {
  std::string_view name;
  CommandId id;
  bool async;
};

// In CommandId order.
constexpr std::array<CommandRow, COMMAND_COUNT> COMMANDS{{
    {"go_back", CommandId::GoBack, false},
    {"go_forward", CommandId::GoForward, false},
    {"reload_page", CommandId::ReloadPage, false},
    {"navigate_to", CommandId::NavigateTo, false},
    {"open_in_browser", CommandId::OpenInBrowser, false},
    {"get_server_url", CommandId::GetServerUrl, false},
    {"set_server_url", CommandId::SetServerUrl, false},
    {"get_bootstrap_state", CommandId::GetBootstrapState, false},
    {"reset_config", CommandId::ResetConfig, false},
    {"get_config_path_cmd", CommandId::GetConfigPathCmd, false},
    {"open_config_file", CommandId::OpenConfigFile, false},
    {"open_config_directory", CommandId::OpenConfigDirectory, false},
    {"get_local_node_identity", CommandId::GetLocalNodeIdentity, false},
    {"install_pack", CommandId::InstallPack, true},
    {"toggle_menu_bar", CommandId::ToggleMenuBar, false},
    {"log_from_frontend", CommandId::LogFromFrontend, false},
    {"check_server_reachable", CommandId::CheckServerReachable, true},
    {"get_local_project", CommandId::GetLocalProject, false},
    {"get_local_project_summary", CommandId::GetLocalProjectSummary, false},
    {"list_local_projects", CommandId::ListLocalProjects, false},
    {"list_local_project_summaries", CommandId::ListLocalProjectSummaries, false},
    {"set_active_local_project", CommandId::SetActiveLocalProject, false},
    {"disconnect_local_project", CommandId::DisconnectLocalProject, false},
    {"validate_project_local_folder", CommandId::ValidateProjectLocalFolder, false},
    {"send_folder_to_backend", CommandId::SendFolderToBackend, false},
    {"pick_project_local_folder", CommandId::PickProjectLocalFolder, true},
    {"connect_local_project", CommandId::ConnectLocalProject, true},
    {"new_window", CommandId::NewWindow, true},
    {"start_drag_window", CommandId::StartDragWindow, true},
    {"llama_initialize_model", CommandId::LlamaInitializeModel, true},
    {"llama_is_model_ready", CommandId::LlamaIsModelReady, true},
    {"llama_run_inference", CommandId::LlamaRunInference, true},
}};

// Lookups by id index the table directly, so a row out of place would yield another command's
// name. A forgotten row is caught too: the array's last element would be zero-filled, with id 0 at
// index 31.
constexpr bool rows_in_id_order() {
  for (std::size_t i = 0; i < COMMANDS.size(); ++i) {
    if (static_cast<std::size_t>(COMMANDS[i].id) != i) return false;
  }
  return true;
}
static_assert(rows_in_id_order());

// The length of `validate_project_local_folder`. A longer name in the table would index past the
// arrays in make_buckets, which constant evaluation refuses, so this number has to grow with it.
constexpr std::size_t LONGEST_NAME = 29;

// Row indexes grouped by name length, built at compile time so a lookup only touches the
// names that can match.
struct LengthBuckets {
  // Four places per length are just enough: get_bootstrap_state, get_config_path_cmd,
  // list_local_projects and llama_run_inference all have 19 characters. A fifth name of that
  // length needs wider rows.
  std::array<std::array<std::uint8_t, 4>, LONGEST_NAME + 1> rows{};
  std::array<std::uint8_t, LONGEST_NAME + 1> counts{};
};

constexpr LengthBuckets make_buckets() {
  LengthBuckets buckets;
  for (std::size_t i = 0; i < COMMANDS.size(); ++i) {
    const std::size_t length = COMMANDS[i].name.size();
    // The count before the increment is the next free place. For length 10, go_forward puts 1 in
    // place 0 and new_window puts 27 in place 1, leaving a count of 2.
    buckets.rows[length][buckets.counts[length]++] = static_cast<std::uint8_t>(i);
  }
  return buckets;
}

constexpr LengthBuckets BUCKETS = make_buckets();

constexpr bool buckets_hold_every_row() {
  std::size_t total = 0;
  for (auto count : BUCKETS.counts)
    total += count;
  return total == COMMANDS.size();
}
static_assert(buckets_hold_every_row());

}  // namespace

std::optional<CommandId> find_command(std::string_view name) noexcept {
  // The length is used as an index below, so it is bounded first. An empty name needs no test: its
  // count is 0 and the loop does not run.
  if (name.size() > LONGEST_NAME) return std::nullopt;
  const auto& rows = BUCKETS.rows[name.size()];
  const std::uint8_t count = BUCKETS.counts[name.size()];
  for (std::uint8_t i = 0; i < count; ++i) {
    const CommandRow& row = COMMANDS[rows[i]];
    if (row.name == name) return row.id;
  }
  return std::nullopt;
}

// There is no range check, so the id must be one of the enumerators.
std::string_view command_name(CommandId id) noexcept {
  return COMMANDS[static_cast<std::size_t>(id)].name;
}

bool is_async_command(CommandId id) noexcept {
  return COMMANDS[static_cast<std::size_t>(id)].async;
}

}  // namespace kivo
