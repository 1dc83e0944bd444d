/*
 * Turns the folder chosen in the dialog into a description or into a stored, active project. Both
 * coroutines resolve the path first, then list the folder, and call confirm only when it holds
 * entries. connect_chosen_folder looks for a stored project before listing and writes to the
 * configuration, while pick_chosen_folder leaves it alone. Projects are matched by canonical path
 * text, so a path must go through canonical_folder_text before it is searched for or stored.
 */
#include "src/commands/project_folder_commands.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/utf16.h"
#include "base/utf8_check.h"
#include "base/uuid.h"
#include "src/commands/local_project_commands.h"
#include "src/config/config_store.h"
#include "src/platform/canonical_path.h"
#include "src/platform/local_path.h"

namespace kivo {

namespace {

std::string lossy_text(std::string_view text) {
  return base::utf16_to_utf8(base::utf8_to_utf16(text));
}

// The pointer leads into local_projects: it is good only until that vector changes size, and only
// while the caller holds the configuration's lock.
LocalProjectConfig* find_by_path(AppConfig& config, std::string_view path) {
  auto found = std::find_if(config.local_projects.begin(), config.local_projects.end(),
                            [&](const LocalProjectConfig& p) { return p.path == path; });
  return found == config.local_projects.end() ? nullptr : &*found;
}

// Saves the live configuration, under the caller's write lock, and records that a
// configuration file now exists (configuration lock first, then the flag's).
std::expected<void, std::string> save_under_lock(ConfigState& state, const AppConfig& config) {
  if (auto saved = save_config(config); !saved) return saved;
  *state.config_exists.write() = true;
  return {};
}

// Re-activates the stored project with this path; none when no project has it.
std::optional<std::expected<LocalProjectConfig, std::string>> reconnect_known_folder(
    ConfigState& state, std::string_view path) {
  // The search and the change share one write lock, so the found entry cannot move or vanish
  // before it is used.
  auto config = state.config.write();
  LocalProjectConfig* known = find_by_path(*config, path);
  // An empty outer optional tells the caller to go on as for a new folder; an error inside it
  // means the project was found but the save failed.
  if (known == nullptr) return std::nullopt;
  known->last_opened_at = now_utc_timestamp();
  config->local_project = clone_local_project(*known);
  LocalProjectConfig answer = clone_local_project(*known);
  if (auto saved = save_under_lock(state, *config); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return answer;
}

}  // namespace

nlohmann::ordered_json to_json(const PickedFolder& folder) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = folder.path;
  out["name"] = folder.name;
  out["is_non_empty"] = folder.is_non_empty;
  return out;
}

std::string canonical_folder_text(std::string_view path) {
  return platform::canonical_path(path).value_or(lossy_text(path));
}

std::string folder_display_name(std::string_view path) {
  const auto name = platform::last_path_component(path);
  // "/work/app" gives "app"; a root such as "/" has no usable last component and is shown whole.
  if (name && !name->empty() && base::is_valid_utf8(*name)) return std::string(*name);
  return lossy_text(path);
}

LocalProjectConfig project_from_folder(std::string_view path) {
  const std::string canonical = canonical_folder_text(path);
  const std::string now = now_utc_timestamp();
  return LocalProjectConfig{base::new_uuid_v4(), folder_display_name(canonical), canonical, now,
                            now};
}

void upsert_active_project(AppConfig& config, const LocalProjectConfig& project) {
  // A replaced entry takes over everything from the new record, including its id and connected_at;
  // only its place in the list stays.
  if (LocalProjectConfig* known = find_by_path(config, project.path)) {
    *known = clone_local_project(project);
  } else {
    config.local_projects.push_back(clone_local_project(project));
  }
  config.local_project = clone_local_project(project);
}

hostkit::MessageBoxOptions use_existing_folder_question(std::string_view path) {
  hostkit::MessageBoxOptions options;
  options.title = "Use existing project folder?";
  options.text = fmt::format(
      "The folder '{}' already contains files. Kivo will build into this folder and may update "
      "existing files. Continue?",
      lossy_text(path));
  options.level = hostkit::MessageLevel::Warning;
  options.buttons = hostkit::MessageButtons::YesNo;
  options.parent_window = std::nullopt;
  return options;
}

// Both parameters are taken by value so that they live in the coroutine's frame while the task
// waits for the answer.
hostkit::Task<bool> confirm_use_existing_folder(hostkit::AppHandle app, std::string path) {
  // A named local: GCC 12 may destroy a temporary of a co_await expression twice.
  hostkit::MessageBoxOptions question = use_existing_folder_question(path);
  co_return co_await app.message_box(std::move(question));
}

hostkit::Task<std::expected<std::optional<PickedFolder>, std::string>> pick_chosen_folder(
    FolderDialogResult chosen, ConfirmFolder confirm) {
  using Answer = std::expected<std::optional<PickedFolder>, std::string>;
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  if (!*chosen) co_return Answer(std::nullopt);
  std::string path = canonical_folder_text(**chosen);
  const auto empty = folder_is_empty(path);
  // A folder that cannot be listed ends here with an error, before the user is asked anything.
  if (!empty) co_return std::unexpected(empty.error());
  if (!*empty && !co_await confirm(path)) co_return Answer(std::nullopt);
  // The name must be worked out before path is moved from: braces evaluate left to right, so
  // calling folder_display_name inside them would see the emptied string.
  std::string name = folder_display_name(path);
  co_return PickedFolder{std::move(path), std::move(name), !*empty};
}

// The state is held by reference across the wait for the user, so it must outlive the task.
hostkit::Task<std::expected<std::optional<LocalProjectConfig>, std::string>> connect_chosen_folder(
    ConfigState& state, FolderDialogResult chosen, ConfirmFolder confirm) {
  using Answer = std::expected<std::optional<LocalProjectConfig>, std::string>;
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  if (!*chosen) co_return Answer(std::nullopt);
  const std::string path = canonical_folder_text(**chosen);
  // A known folder skips both the listing and the question, so it reconnects even when it now
  // holds files.
  if (auto known = reconnect_known_folder(state, path)) {
    if (!*known) co_return std::unexpected(std::move(known->error()));
    co_return std::optional<LocalProjectConfig>(std::move(**known));
  }
  // No lock is held while the folder is listed or the user is asked.
  const auto empty = folder_is_empty(path);
  if (!empty) co_return std::unexpected(empty.error());
  if (!*empty && !co_await confirm(path)) co_return Answer(std::nullopt);
  LocalProjectConfig project = project_from_folder(path);
  // Taken after the last co_await and held to the end, so the coroutine never suspends with the
  // lock in hand and the same thread takes and releases it.
  auto config = state.config.write();
  // Another call may have stored this path while the user was being asked; the upsert then
  // replaces that entry instead of adding a second one.
  upsert_active_project(*config, project);
  if (auto saved = save_under_lock(state, *config); !saved) {
    co_return std::unexpected(std::move(saved.error()));
  }
  co_return std::optional<LocalProjectConfig>(std::move(project));
}

}  // namespace kivo
