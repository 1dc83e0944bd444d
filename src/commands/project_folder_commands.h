#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/core/app_handle.h"
#include "framework/core/dialogs.h"
#include "src/commands/project_folder_dialog.h"
#include "src/config/app_config.h"
#include "src/state/config_state.h"

namespace kivo {

inline constexpr std::string_view PICK_FOLDER_TITLE = "Choose a local project folder";
inline constexpr std::string_view CONNECT_FOLDER_TITLE = "Connect a local project folder";

// What pick_project_local_folder reports about the chosen folder.
struct PickedFolder {
  std::string path;
  std::string name;
  bool is_non_empty = false;

  friend bool operator==(const PickedFolder&, const PickedFolder&) = default;
};

nlohmann::ordered_json to_json(const PickedFolder& folder);

// The folder's path as the system resolves it, or the path as given when it cannot; both as
// text in which invalid sequences became U+FFFD.
std::string canonical_folder_text(std::string_view path);

// The last component of the path, or the whole path when it has no named last component
// (a drive or file-system root) or that component is not valid text.
std::string folder_display_name(std::string_view path);

// A new project record for the folder: a fresh id, its display name, its canonical path, and
// one timestamp as both connected_at and last_opened_at.
LocalProjectConfig project_from_folder(std::string_view path);

// Replaces the first listed project with the same path (byte for byte), or appends the
// project, and makes it the active one.
void upsert_active_project(AppConfig& config, const LocalProjectConfig& project);

// The question asked before a folder that already holds entries is used.
hostkit::MessageBoxOptions use_existing_folder_question(std::string_view path);

// Asks it; true only for Yes. Blocks until the user answers: never call it on the UI thread.
bool confirm_use_existing_folder(const hostkit::AppHandle& app, std::string_view path);

// Asks whether the folder (canonical path) that already holds entries may be used.
using ConfirmFolder = std::function<bool(const std::string& path)>;

// What pick_project_local_folder answers once the dialog has given `chosen`: the folder
// described, or nothing when the user cancelled or declined; errors are the dialog's or
// "Failed to inspect folder contents: {}". Stores nothing.
std::expected<std::optional<PickedFolder>, std::string> pick_chosen_folder(
    FolderDialogResult chosen, const ConfirmFolder& confirm);

// What connect_local_project answers once the dialog has given `chosen`: a known folder is
// re-activated at once; a new one is checked, confirmed when it holds entries, stored and
// activated. The answer is the now active project, or nothing when the user cancelled or
// declined. Errors: the dialog's, the emptiness check's, or the save's (the change then stays
// in memory).
std::expected<std::optional<LocalProjectConfig>, std::string> connect_chosen_folder(
    ConfigState& state, FolderDialogResult chosen, const ConfirmFolder& confirm);

}  // namespace kivo
