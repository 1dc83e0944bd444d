/*
 * Declares by name which commands the application, the framework facilities and the plugins have,
 * and turns these tables into permission manifests. Each name yields an "allow-" and a "deny-"
 * entry, and a manifest may add a default group that bundles allow entries or points to the groups
 * of other manifests. MANIFESTS ties the lists together and serves both build_permission_manifests
 * and the lookup by name, so manifests and grants follow the same tables. Names are written with
 * hyphens; command_of_permission_name gives the command a name stands for.
 */
#include "manifest/permission_manifests.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "manifest/builtin_values.h"

namespace kivo::manifest {

namespace {

using Names = std::string_view;

// The application's own commands, the five without a handler included.
constexpr std::array<Names, 37> APP_NAMES{"check-server-reachable",
                                          "connect-local-project",
                                          "disconnect-local-project",
                                          "gemma-initialize-model",
                                          "gemma-is-model-ready",
                                          "gemma-run-inference",
                                          "get-bootstrap-state",
                                          "get-config-path-cmd",
                                          "get-local-node-identity",
                                          "get-local-project",
                                          "get-local-project-summary",
                                          "get-server-url",
                                          "go-back",
                                          "go-forward",
                                          "install-pack",
                                          "list-local-project-summaries",
                                          "list-local-projects",
                                          "llama-initialize-model",
                                          "llama-is-model-ready",
                                          "llama-run-inference",
                                          "log-from-frontend",
                                          "navigate-to",
                                          "new-window",
                                          "open-config-directory",
                                          "open-config-file",
                                          "open-in-browser",
                                          "pick-project-local-folder",
                                          "probe-url",
                                          "reload-page",
                                          "reset-config",
                                          "scrape-fetch-page",
                                          "send-folder-to-backend",
                                          "set-active-local-project",
                                          "set-server-url",
                                          "start-drag-window",
                                          "toggle-menu-bar",
                                          "validate-project-local-folder"};

// These members refer to whole groups, not to commands. Each must be a facility's manifest name
// followed by ":default", because add_default_group cuts off that ending to find the manifest. In
// the order given here the nine groups hold 8, 4, 28, 4, 8, 5, 1, 22 and 12 names, so "core" opens
// 92 commands.
constexpr std::array<Names, 9> CORE_DEFAULT{
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// The size is written out, as in the other lists, and must match the entries. A list longer than
// its size does not compile, but a shorter one does and ends in empty names, from which
// build_permission_manifests would still make entries.
constexpr std::array<Names, 15> APP_FACILITY_NAMES{"app-hide",
                                                   "app-show",
                                                   "bundle-type",
                                                   "default-window-icon",
                                                   "fetch-data-store-identifiers",
                                                   "identifier",
                                                   "name",
                                                   "register-listener",
                                                   "remove-data-store",
                                                   "remove-listener",
                                                   "set-app-theme",
                                                   "set-dock-visibility",
                                                   "supports-multiple-windows",
                                                   FRAMEWORK_VERSION_PERMISSION_NAME,
                                                   "version"};
// Eight of the fifteen names. Hiding and showing the application, its theme, the dock, the default
// icon and the two data store commands are left out. The order of a default list is free, but each
// member must also stand in the name list: it becomes "allow-" plus the name, and nothing here
// checks that such an entry exists.
constexpr std::array<Names, 8> APP_FACILITY_DEFAULT{"version",
                                                    "name",
                                                    FRAMEWORK_VERSION_PERMISSION_NAME,
                                                    "identifier",
                                                    "bundle-type",
                                                    "register-listener",
                                                    "remove-listener",
                                                    "supports-multiple-windows"};

constexpr std::array<Names, 4> EVENT_NAMES{"emit", "emit-to", "listen", "unlisten"};
// The same four names as above in another order. A new command has to go into both lists to be
// granted by default; added to EVENT_NAMES alone, it gets its allow and deny entries but stays
// outside the group.
constexpr std::array<Names, 4> EVENT_DEFAULT{"listen", "unlisten", "emit", "emit-to"};

constexpr std::array<Names, 5> IMAGE_NAMES{"from-bytes", "from-path", "new", "rgba", "size"};
constexpr std::array<Names, 5> IMAGE_DEFAULT{"new", "from-bytes", "from-path", "rgba", "size"};

// Some of these names, such as "new" and "set-icon", occur in other facilities too. They do not
// clash, because entries are kept per manifest and a granted key carries the plugin name, as in
// "plugin:menu|set_icon" and "plugin:tray|set_icon".
constexpr std::array<Names, 22> MENU_NAMES{"append",
                                           "create-default",
                                           "get",
                                           "insert",
                                           "is-checked",
                                           "is-enabled",
                                           "items",
                                           "new",
                                           "popup",
                                           "prepend",
                                           "remove",
                                           "remove-at",
                                           "set-accelerator",
                                           "set-as-app-menu",
                                           "set-as-help-menu-for-nsapp",
                                           "set-as-window-menu",
                                           "set-as-windows-menu-for-nsapp",
                                           "set-checked",
                                           "set-enabled",
                                           "set-icon",
                                           "set-text",
                                           "text"};
// All 22 names again. As granted_keys opens "core" to both kinds of page, a name dropped here is
// withdrawn from the built-in pages and from the public chat server's pages alike.
constexpr std::array<Names, 22> MENU_DEFAULT{"new",
                                             "append",
                                             "prepend",
                                             "insert",
                                             "remove",
                                             "remove-at",
                                             "items",
                                             "get",
                                             "popup",
                                             "create-default",
                                             "set-as-app-menu",
                                             "set-as-window-menu",
                                             "text",
                                             "set-text",
                                             "is-enabled",
                                             "set-enabled",
                                             "set-accelerator",
                                             "set-as-windows-menu-for-nsapp",
                                             "set-as-help-menu-for-nsapp",
                                             "is-checked",
                                             "set-checked",
                                             "set-icon"};

constexpr std::array<Names, 8> PATH_NAMES{"basename", "dirname",   "extname", "is-absolute",
                                          "join",     "normalize", "resolve", "resolve-directory"};
constexpr std::array<Names, 8> PATH_DEFAULT{
    "resolve-directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is-absolute"};

constexpr std::array<Names, 1> RESOURCES_NAMES{"close"};
// Gives the key "plugin:resources|close". The "close" in WINDOW_NAMES is a separate command, and
// that one is left out of its default group.
constexpr std::array<Names, 1> RESOURCES_DEFAULT{"close"};

constexpr std::array<Names, 12> TRAY_NAMES{"get-by-id",
                                           "new",
                                           "remove-by-id",
                                           "set-icon",
                                           "set-icon-as-template",
                                           "set-icon-with-as-template",
                                           "set-menu",
                                           "set-show-menu-on-left-click",
                                           "set-temp-dir-path",
                                           "set-title",
                                           "set-tooltip",
                                           "set-visible"};
constexpr std::array<Names, 12> TRAY_DEFAULT{"new",
                                             "get-by-id",
                                             "remove-by-id",
                                             "set-icon",
                                             "set-menu",
                                             "set-tooltip",
                                             "set-title",
                                             "set-visible",
                                             "set-temp-dir-path",
                                             "set-icon-as-template",
                                             "set-icon-with-as-template",
                                             "set-show-menu-on-left-click"};

constexpr std::array<Names, 18> WEBVIEW_NAMES{"clear-all-browsing-data",
                                              "create-webview",
                                              "create-webview-window",
                                              "get-all-webviews",
                                              "internal-toggle-devtools",
                                              "print",
                                              "reparent",
                                              "set-webview-auto-resize",
                                              "set-webview-background-color",
                                              "set-webview-focus",
                                              "set-webview-position",
                                              "set-webview-size",
                                              "set-webview-zoom",
                                              "webview-close",
                                              "webview-hide",
                                              "webview-position",
                                              "webview-show",
                                              "webview-size"};
// Four of eighteen: three queries and the toggle for the developer tools. Creating, closing,
// moving or zooming a webview and clearing browsing data stay outside the group, though the
// manifest has allow entries for them.
constexpr std::array<Names, 4> WEBVIEW_DEFAULT{"get-all-webviews", "webview-position",
                                               "webview-size", "internal-toggle-devtools"};

// The default group below takes 28 of these 78 names; the other 50 act on a window instead of
// asking about it. Names are compared whole, so "title" and "theme" are in the default while
// "set-title" and "set-theme" are not, and "internal-toggle-maximize" is in while
// "toggle-maximize" is not.
constexpr std::array<Names, 78> WINDOW_NAMES{"activity-name",
                                             "available-monitors",
                                             "center",
                                             "close",
                                             "create",
                                             "current-monitor",
                                             "cursor-position",
                                             "destroy",
                                             "get-all-windows",
                                             "hide",
                                             "inner-position",
                                             "inner-size",
                                             "internal-toggle-maximize",
                                             "is-always-on-top",
                                             "is-closable",
                                             "is-decorated",
                                             "is-enabled",
                                             "is-focused",
                                             "is-fullscreen",
                                             "is-maximizable",
                                             "is-maximized",
                                             "is-minimizable",
                                             "is-minimized",
                                             "is-resizable",
                                             "is-visible",
                                             "maximize",
                                             "minimize",
                                             "monitor-from-point",
                                             "outer-position",
                                             "outer-size",
                                             "primary-monitor",
                                             "request-user-attention",
                                             "scale-factor",
                                             "scene-identifier",
                                             "set-always-on-bottom",
                                             "set-always-on-top",
                                             "set-background-color",
                                             "set-badge-count",
                                             "set-badge-label",
                                             "set-closable",
                                             "set-content-protected",
                                             "set-cursor-grab",
                                             "set-cursor-icon",
                                             "set-cursor-position",
                                             "set-cursor-visible",
                                             "set-decorations",
                                             "set-effects",
                                             "set-enabled",
                                             "set-focus",
                                             "set-focusable",
                                             "set-fullscreen",
                                             "set-icon",
                                             "set-ignore-cursor-events",
                                             "set-max-size",
                                             "set-maximizable",
                                             "set-min-size",
                                             "set-minimizable",
                                             "set-overlay-icon",
                                             "set-position",
                                             "set-progress-bar",
                                             "set-resizable",
                                             "set-shadow",
                                             "set-simple-fullscreen",
                                             "set-size",
                                             "set-size-constraints",
                                             "set-skip-taskbar",
                                             "set-theme",
                                             "set-title",
                                             "set-title-bar-style",
                                             "set-visible-on-all-workspaces",
                                             "show",
                                             "start-dragging",
                                             "start-resize-dragging",
                                             "theme",
                                             "title",
                                             "toggle-maximize",
                                             "unmaximize",
                                             "unminimize"};
// Queries, and one toggle as the only operation that changes a window.
constexpr std::array<Names, 28> WINDOW_DEFAULT{"get-all-windows",    "scale-factor",
                                               "inner-position",     "outer-position",
                                               "inner-size",         "outer-size",
                                               "is-fullscreen",      "is-minimized",
                                               "is-maximized",       "is-focused",
                                               "is-decorated",       "is-resizable",
                                               "is-maximizable",     "is-minimizable",
                                               "is-closable",        "is-visible",
                                               "is-enabled",         "title",
                                               "current-monitor",    "primary-monitor",
                                               "monitor-from-point", "available-monitors",
                                               "cursor-position",    "theme",
                                               "is-always-on-top",   "activity-name",
                                               "scene-identifier",   "internal-toggle-maximize"};

// Five permission names but three commands: "ask", "confirm" and "message" all lead to the command
// "message" through command_of_permission_name.
constexpr std::array<Names, 5> DIALOG_NAMES{"ask", "confirm", "message", "open", "save"};
// "ask" and "confirm" need no place here, since "message" already allows the command they map to.
// With them in the list, add_default_group would add the key "plugin:dialog|message" three times.
constexpr std::array<Names, 3> DIALOG_DEFAULT{"message", "save", "open"};

// This manifest has no default group and is not among the plugin grants, so granted_keys adds no
// key for it. "run-inference" here gives the command "run_inference", which is distinct from
// "llama-run-inference" in the application's own list.
constexpr std::array<Names, 3> LLAMA_NAMES{"initialize-model", "is-model-ready", "run-inference"};

constexpr std::array<Names, 8> OS_NAMES{"arch",   "exe-extension", "family",   "hostname",
                                        "locale", "os-type",       "platform", "version"};
// The host name is left out: pages get no machine name by default.
constexpr std::array<Names, 7> OS_DEFAULT{"arch",    "exe-extension", "family", "locale",
                                          "os-type", "platform",      "version"};

constexpr std::array<Names, 5> SHELL_NAMES{"execute", "kill", "open", "spawn", "stdin-write"};
// One of five. "execute", "spawn", "stdin-write" and "kill" are kept out, which matters because
// this group is granted to the public chat server's pages as well.
constexpr std::array<Names, 1> SHELL_DEFAULT{"open"};

constexpr std::array<Names, 3> WINDOW_STATE_NAMES{"filename", "restore-state", "save-window-state"};
// The whole list, yet only the built-in pages receive it: how far a default group reaches is
// chosen in granted_keys, not here.
constexpr std::array<Names, 3> WINDOW_STATE_DEFAULT{"filename", "restore-state",
                                                    "save-window-state"};

using Form = DefaultGroupForm;

// One row per manifest: its name, its permission names, the kind of default group and the members
// of that group. The kind decides how members are read: AllowNames takes them as names from the
// same row, References as groups of other manifests, and None means there is no group. Manifest
// names must be unique, as the lookup stops at the first match. Callers get pointers and views
// into this table, so it has to live as long as the program.
const std::array<ManifestDeclaration, 16> MANIFESTS{{
    {hostkit::APP_ACL_MANIFEST, APP_NAMES, Form::None, {}},
    {"core", {}, Form::References, CORE_DEFAULT},
    {"core:app", APP_FACILITY_NAMES, Form::AllowNames, APP_FACILITY_DEFAULT},
    {"core:event", EVENT_NAMES, Form::AllowNames, EVENT_DEFAULT},
    {"core:image", IMAGE_NAMES, Form::AllowNames, IMAGE_DEFAULT},
    {"core:menu", MENU_NAMES, Form::AllowNames, MENU_DEFAULT},
    {"core:path", PATH_NAMES, Form::AllowNames, PATH_DEFAULT},
    {"core:resources", RESOURCES_NAMES, Form::AllowNames, RESOURCES_DEFAULT},
    {"core:tray", TRAY_NAMES, Form::AllowNames, TRAY_DEFAULT},
    {"core:webview", WEBVIEW_NAMES, Form::AllowNames, WEBVIEW_DEFAULT},
    {"core:window", WINDOW_NAMES, Form::AllowNames, WINDOW_DEFAULT},
    {"dialog", DIALOG_NAMES, Form::AllowNames, DIALOG_DEFAULT},
    {"llama-inference", LLAMA_NAMES, Form::None, {}},
    {"os", OS_NAMES, Form::AllowNames, OS_DEFAULT},
    {"shell", SHELL_NAMES, Form::AllowNames, SHELL_DEFAULT},
    {"window-state", WINDOW_STATE_NAMES, Form::AllowNames, WINDOW_STATE_DEFAULT},
}};

// Adds the command to just one of the two lists. The flag must agree with the identifier's prefix,
// which the caller builds from the same flag: "deny-set-title" comes with a false flag and puts
// "set_title" among the denied commands.
hostkit::PermissionEntry make_entry(std::string identifier, std::string command, bool allow) {
  hostkit::PermissionEntry entry;
  entry.identifier = std::move(identifier);
  (allow ? entry.allowed_commands : entry.denied_commands).push_back(std::move(command));
  return entry;
}

// Turns a row's default members into a group. With AllowNames "emit-to" becomes "allow-emit-to",
// the very identifier that build_permission_manifests gives the matching entry. References are
// copied as they stand, so "core:path:default" stays unchanged.
std::optional<hostkit::PermissionGroup> default_group_of(const ManifestDeclaration& manifest) {
  // An absent group, not an empty one; the application's own manifest and "llama-inference" take
  // this way out.
  if (manifest.default_form == DefaultGroupForm::None) return std::nullopt;
  hostkit::PermissionGroup group{"default", "", {}};
  group.members.reserve(manifest.default_members.size());
  for (const std::string_view member : manifest.default_members) {
    group.members.push_back(manifest.default_form == DefaultGroupForm::AllowNames
                                ? "allow-" + std::string(member)
                                : std::string(member));
  }
  return group;
}

}  // namespace

std::span<const ManifestDeclaration> manifest_declarations() {
  return MANIFESTS;
}

// Compares whole names from the first row on, so a facility needs its prefix: "core:window" is
// found, "window" is not. The pointer leads into the constant table, and a caller must check it
// for null before use.
const ManifestDeclaration* find_manifest_declaration(std::string_view name) {
  for (const auto& manifest : MANIFESTS) {
    if (manifest.name == name) return &manifest;
  }
  return nullptr;
}

// Replaces every hyphen, so "set-icon-as-template" gives "set_icon_as_template". The manifests and
// the plugin keys both get their commands here, which keeps their spelling equal. The application
// commands in granted_keys.cpp are written out by hand and have to match this result, as
// "get_server_url" does for "get-server-url".
std::string command_of_permission_name(std::string_view manifest, std::string_view name) {
  // Has to come before the general rule, which would return "ask" and "confirm" unchanged. The
  // manifest is part of the test, so equal names elsewhere would keep their own commands.
  if (manifest == "dialog" && (name == "ask" || name == "confirm")) return "message";
  std::string command(name);
  std::replace(command.begin(), command.end(), '-', '_');
  return command;
}

// Makes a new map on each call. Every name gives two entries, so the 224 names in the table make
// 448, 74 of them the application's. "core" has no names of its own and ends up with a group but
// no entries.
hostkit::ManifestMap build_permission_manifests() {
  hostkit::ManifestMap manifests;
  for (const auto& declaration : MANIFESTS) {
    hostkit::PermissionManifest manifest;
    manifest.default_group = default_group_of(declaration);
    for (const std::string_view name : declaration.names) {
      // Worked out once per name, as the allow and the deny entry concern the same command. Two
      // names may share a command: "allow-ask" and "allow-confirm" both carry "message".
      const std::string command = command_of_permission_name(declaration.name, name);
      for (const bool allow : {true, false}) {
        // The identifier keeps the hyphens of the name while the command has underscores:
        // "allow-get-by-id" carries "get_by_id".
        std::string identifier = (allow ? "allow-" : "deny-") + std::string(name);
        // The identifier serves both as the key and inside the entry, so it is copied, not moved.
        // No name repeats within a list, so no entry meets a key that is already taken.
        manifest.permissions.emplace(identifier, make_entry(identifier, command, allow));
      }
    }
    manifests.emplace(std::string(declaration.name), std::move(manifest));
  }
  return manifests;
}

}  // namespace kivo::manifest
