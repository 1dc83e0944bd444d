/*
 * Builds the list of commands that pages may call, each key marked for the built-in pages, for the
 * public chat server's pages or for both. The application's commands are listed one by one, as
 * their manifest has no default group; framework and plugin commands are expanded from the default
 * groups in the manifest declarations. A change to such a group therefore changes the grants too.
 * The lists yield 29 application keys and 106 others, 135 in all with no key twice, and the result
 * is sorted by key.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "manifest/permission_manifests.h"
#include "manifest/resolved_grants.h"

namespace kivo::manifest {

namespace {

enum class Pages { Local, Remote, Both };

// Application commands for the built-in pages only.
constexpr std::array<std::string_view, 17> LOCAL_APP_COMMANDS{"get_bootstrap_state",
                                                              "get_config_path_cmd",
                                                              "get_local_project",
                                                              "get_server_url",
                                                              "go_back",
                                                              "go_forward",
                                                              "install_pack",
                                                              "list_local_projects",
                                                              "navigate_to",
                                                              "new_window",
                                                              "open_config_directory",
                                                              "open_config_file",
                                                              "reload_page",
                                                              "reset_config",
                                                              "send_folder_to_backend",
                                                              "set_server_url",
                                                              "validate_project_local_folder"};

// Application commands for the built-in pages and the public chat server's pages.
constexpr std::array<std::string_view, 10> SHARED_APP_COMMANDS{
    "check_server_reachable",    "connect_local_project",
    "disconnect_local_project",  "get_local_node_identity",
    "log_from_frontend",         "open_in_browser",
    "pick_project_local_folder", "set_active_local_project",
    "start_drag_window",         "toggle_menu_bar"};

// Application commands for the public chat server's pages only.
constexpr std::array<std::string_view, 2> REMOTE_APP_COMMANDS{"get_local_project_summary",
                                                              "list_local_project_summaries"};

// A manifest whose whole default group is granted to the given pages; for "core" that means 92
// commands from nine facilities.
struct PluginGrant {
  std::string_view manifest;
  Pages pages;
};

// Plugin and facility commands: the default group of each manifest. "core" stands for the
// default groups of the framework facilities it references.
constexpr std::array<PluginGrant, 5> PLUGIN_GRANTS{{
    {"core", Pages::Both},
    {"shell", Pages::Both},
    {"dialog", Pages::Local},
    {"os", Pages::Local},
    {"window-state", Pages::Local},
}};

constexpr std::string_view CORE_PREFIX = "core:";
constexpr std::string_view DEFAULT_SUFFIX = ":default";

void add(std::vector<GrantedKey>& keys, std::string key, Pages pages) {
  // The first flag stands for the built-in pages, the second for the public chat server's: Local
  // gives true and false, Remote false and true, Both true twice.
  keys.push_back(GrantedKey{std::move(key), pages != Pages::Remote, pages != Pages::Local});
}

// "plugin:<plugin>|<command>" for each member of a manifest's default group; a facility's
// plugin name is its manifest name without "core:".
void add_default_group(std::vector<GrantedKey>& keys, std::string_view manifest_name, Pages pages) {
  const ManifestDeclaration* manifest = find_manifest_declaration(manifest_name);
  // A name without a declaration adds no keys and raises no error, so a mistyped entry in
  // PLUGIN_GRANTS just grants less.
  if (manifest == nullptr) return;
  if (manifest->default_form == DefaultGroupForm::References) {
    for (const std::string_view reference : manifest->default_members) {
      // Cuts off the 8 characters of ":default", so "core:window:default" becomes "core:window".
      // The ending is not checked, so each reference must carry it. The groups referred to hold
      // names, not further references, so the recursion ends one level down.
      add_default_group(keys, reference.substr(0, reference.size() - DEFAULT_SUFFIX.size()), pages);
    }
    return;
  }
  // Plugin and command are spelled differently: "window-state" keeps its hyphen while
  // "restore-state" does not, giving "plugin:window-state|restore_state". For "core:window" the
  // prefix goes, and "scale-factor" gives "plugin:window|scale_factor".
  std::string_view plugin = manifest_name;
  if (plugin.starts_with(CORE_PREFIX)) plugin.remove_prefix(CORE_PREFIX.size());
  for (const std::string_view name : manifest->default_members) {
    add(keys,
        "plugin:" + std::string(plugin) + "|" + command_of_permission_name(manifest_name, name),
        pages);
  }
}

}  // namespace

std::vector<GrantedKey> granted_keys() {
  std::vector<GrantedKey> keys;
  for (const auto command : LOCAL_APP_COMMANDS)
    add(keys, std::string(command), Pages::Local);
  for (const auto command : SHARED_APP_COMMANDS)
    add(keys, std::string(command), Pages::Both);
  for (const auto command : REMOTE_APP_COMMANDS)
    add(keys, std::string(command), Pages::Remote);
  for (const auto& grant : PLUGIN_GRANTS)
    add_default_group(keys, grant.manifest, grant.pages);
  // The keys are all distinct, so the order is fully settled even though std::sort is not stable.
  std::sort(keys.begin(), keys.end(),
            [](const GrantedKey& a, const GrantedKey& b) { return a.key < b.key; });
  return keys;
}

}  // namespace kivo::manifest
