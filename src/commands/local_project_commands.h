#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/config/app_config.h"
#include "src/state/config_state.h"

namespace kivo {

// What chat-server pages see of a project: everything but its path.
struct LocalProjectSummary {
  std::string id;
  std::string name;
  std::string connected_at;
  std::string last_opened_at;
};

// What validate_project_local_folder reports about a path.
struct FolderValidation {
  std::string path;
  bool exists = false;
  bool is_directory = false;
  bool is_empty = false;
};

LocalProjectSummary summarize_project(const LocalProjectConfig& project);

// Records as pages receive them, keys in their declared order.
nlohmann::ordered_json to_json(const LocalProjectConfig& project);
nlohmann::ordered_json to_json(const LocalProjectSummary& summary);
nlohmann::ordered_json to_json(const FolderValidation& validation);

// Most recently opened first: a stable sort by last_opened_at compared byte for byte,
// greatest first (an empty value sorts last, equal values keep their stored order).
void sort_most_recent_first(std::vector<LocalProjectConfig>& projects);
void sort_most_recent_first(std::vector<LocalProjectSummary>& summaries);

std::vector<LocalProjectConfig> list_local_projects(ConfigState& state);
std::vector<LocalProjectSummary> list_local_project_summaries(ConfigState& state);
std::optional<LocalProjectConfig> get_local_project(ConfigState& state);
std::optional<LocalProjectSummary> get_local_project_summary(ConfigState& state);

// Stamps the first project with this id as opened now, makes it active and saves. Errors:
// "Project not found" (nothing changes), or the save's text (the change stays in memory).
std::expected<LocalProjectSummary, std::string> set_active_local_project(
    ConfigState& state, std::string_view project_id);

// Clears the active project (the list keeps it) and saves; errors are the save's texts.
std::expected<void, std::string> disconnect_local_project(ConfigState& state);

// True when listing the folder yields no entry. Error: "Failed to inspect folder contents: {}".
std::expected<bool, std::string> folder_is_empty(const std::string& path);

FolderValidation validate_project_local_folder(const std::string& path);

}  // namespace kivo
