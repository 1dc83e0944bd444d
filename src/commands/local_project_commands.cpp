/*
 * Lists, reads, activates and disconnects the projects kept in the configuration, and reports on
 * folders on disk. The listing functions copy under the read lock and sort the copy, so the stored
 * order stays as it is. The changing functions take the write lock, edit the configuration in
 * memory, save it with the lock still held and set config_exists only after the save has
 * succeeded.
 */
#include "src/commands/local_project_commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/timestamp.h"
#include "base/utf8_path.h"
#include "src/config/config_store.h"
#include "src/platform/canonical_path.h"

namespace kivo {

namespace {

template <typename Record>
void sort_by_last_opened(std::vector<Record>& records) {
  // std::string_view comparison is byte-wise (char_traits<char> compares as unsigned char).
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    // The comparison must be strict: with >= two equal values would each sort before the other,
    // which std::stable_sort does not allow. Values "a", "" and "c" end up as "c", "a", "".
    return std::string_view(a.last_opened_at) > std::string_view(b.last_opened_at);
  });
}

// Marks the configuration as known to exist after a successful save; the caller still holds
// the configuration's write lock, which orders the two locks.
void note_config_saved(ConfigState& state) {
  *state.config_exists.write() = true;
}

}  // namespace

LocalProjectSummary summarize_project(const LocalProjectConfig& project) {
  return {project.id, project.name, project.connected_at, project.last_opened_at};
}

nlohmann::ordered_json to_json(const LocalProjectConfig& project) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the keys
  // in the output.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = project.id;
  out["name"] = project.name;
  out["path"] = project.path;
  out["connected_at"] = project.connected_at;
  out["last_opened_at"] = project.last_opened_at;
  return out;
}

nlohmann::ordered_json to_json(const LocalProjectSummary& summary) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = summary.id;
  out["name"] = summary.name;
  out["connected_at"] = summary.connected_at;
  out["last_opened_at"] = summary.last_opened_at;
  return out;
}

nlohmann::ordered_json to_json(const FolderValidation& validation) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = validation.path;
  out["exists"] = validation.exists;
  out["is_directory"] = validation.is_directory;
  out["is_empty"] = validation.is_empty;
  return out;
}

void sort_most_recent_first(std::vector<LocalProjectConfig>& projects) {
  sort_by_last_opened(projects);
}

void sort_most_recent_first(std::vector<LocalProjectSummary>& summaries) {
  sort_by_last_opened(summaries);
}

std::vector<LocalProjectConfig> list_local_projects(ConfigState& state) {
  // The read guard is a temporary that lasts until the end of this statement: the copy is made
  // under the lock, the sort runs without it.
  std::vector<LocalProjectConfig> projects = state.config.read()->local_projects;
  sort_most_recent_first(projects);
  return projects;
}

std::vector<LocalProjectSummary> list_local_project_summaries(ConfigState& state) {
  std::vector<LocalProjectSummary> summaries;
  {
    // The inner scope releases the read lock before the sort; only the copying needs it.
    auto config = state.config.read();
    summaries.reserve(config->local_projects.size());
    for (const auto& project : config->local_projects) {
      summaries.push_back(summarize_project(project));
    }
  }
  sort_most_recent_first(summaries);
  return summaries;
}

std::optional<LocalProjectConfig> get_local_project(ConfigState& state) {
  return state.config.read()->local_project;
}

std::optional<LocalProjectSummary> get_local_project_summary(ConfigState& state) {
  // One named guard covers both the check and the dereference. With two separate reads another
  // thread could clear local_project in between.
  auto config = state.config.read();
  if (!config->local_project) return std::nullopt;
  return summarize_project(*config->local_project);
}

std::expected<LocalProjectSummary, std::string> set_active_local_project(
    ConfigState& state, std::string_view project_id) {
  auto config = state.config.write();
  auto found = std::find_if(config->local_projects.begin(), config->local_projects.end(),
                            [&](const LocalProjectConfig& p) { return p.id == project_id; });
  if (found == config->local_projects.end()) {
    return std::unexpected(std::string("Project not found"));
  }
  // The stamp goes into the list entry before the copy is taken, so the list and the active
  // project carry the same time.
  found->last_opened_at = base::now_utc_timestamp();
  // The active project is a copy of its own, not a link to the list entry, so a later change to
  // one must be made to the other as well.
  config->local_project = clone_local_project(*found);
  if (auto saved = save_config(*config); !saved) return std::unexpected(saved.error());
  note_config_saved(state);
  return summarize_project(*config->local_project);
}

std::expected<void, std::string> disconnect_local_project(ConfigState& state) {
  auto config = state.config.write();
  // Having no active project is not an error: the reset then does nothing and the configuration is
  // saved all the same.
  config->local_project.reset();
  if (auto saved = save_config(*config); !saved) return std::unexpected(saved.error());
  note_config_saved(state);
  return {};
}

std::expected<bool, std::string> folder_is_empty(const std::string& path) {
  std::error_code error;
  std::filesystem::directory_iterator listing(base::path_from_utf8(path), error);
  // This check must come before the comparison below: a directory_iterator that failed to open
  // equals the end iterator, so an unreadable folder would pass as empty.
  if (error) {
    return std::unexpected(fmt::format("Failed to inspect folder contents: {}", error.message()));
  }
  // Looks no further than the first entry. The iterator leaves out "." and "..", while hidden
  // files count as entries.
  return listing == std::filesystem::directory_iterator();
}

FolderValidation validate_project_local_folder(const std::string& path) {
  const std::filesystem::path target = base::path_from_utf8(path);
  std::error_code error;
  // One query serves both questions below. It follows symbolic links, so a link to a folder counts
  // as a folder.
  const auto status = std::filesystem::status(target, error);
  FolderValidation validation;
  validation.exists = !error && std::filesystem::exists(status);
  validation.is_directory = validation.exists && std::filesystem::is_directory(status);
  // A folder that cannot be listed is reported as not empty, and is_empty also stays false for a
  // file or a missing path.
  if (validation.is_directory) validation.is_empty = folder_is_empty(path).value_or(false);
  validation.path = platform::canonical_path(path).value_or(path);
  return validation;
}

}  // namespace kivo
