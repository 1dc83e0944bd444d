/*
 * Builds the application menu and carries out its items. Building takes the current or default
 * menu as a local value, merges the shell's items into the File, Window and Help submenus,
 * creating those that are absent, and installs the result in one call. Clicks come back as the
 * identifiers given while building, so an identifier changed in one place must change in the
 * other. Some actions read the page origin and configuration directory at the moment of the click.
 */
#include "src/menu/app_menu.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/stderr_line.h"
#include "src/config/config_dir.h"
#include "src/platform/path_text.h"
#include "src/state/config_state.h"
#include "src/state/shell_constants.h"
#include "src/state/url_ops.h"
#include "src/windows/app_windows.h"
#include "src/windows/main_window.h"
#include "src/windows/menu_bar_visibility.h"

namespace kivo {

namespace {

using hostkit::MenuEntry;

// The result points into the caller's entries, so it must be used before an entry is inserted or
// removed at that level.
hostkit::MenuEntry* find_submenu_titled(std::span<MenuEntry> entries, std::string_view title) {
  for (MenuEntry& entry : entries) {
    if (entry.is_submenu() && entry.text == title) return &entry;
  }
  return nullptr;
}

void add_file_items(hostkit::Menu& menu) {
  std::vector<MenuEntry> items{
      MenuEntry::item("new_chat", "New Chat", "CmdOrCtrl+N"),
      MenuEntry::item("new_window", "New Window", "CmdOrCtrl+Shift+N"),
      MenuEntry::item("open_settings", "Settings...", "CmdOrCtrl+Comma"),
      MenuEntry::item("open_credits", "Credits / Referral Link"),
  };
  if (MenuEntry* file = find_file_submenu(menu.entries)) {
    // A range insert at the front keeps the four items in their listed order, ahead of what File
    // already holds.
    file->children.insert(file->children.begin(), items.begin(), items.end());
    return;
  }
  // Only a File submenu created here gets Close Window; an existing one keeps its own closing
  // items as they are.
  items.push_back(MenuEntry::predefined_item(hostkit::PredefinedItem::CloseWindow));
  menu.entries.insert(menu.entries.begin(), MenuEntry::submenu("File", std::move(items)));
}

void add_window_item(hostkit::Menu& menu, bool show_menu_bar) {
  MenuEntry check =
      MenuEntry::check(std::string(SHOW_MENU_BAR_ITEM_ID), "Show Menu Bar", show_menu_bar);
  if (MenuEntry* window = find_window_submenu(menu.entries)) {
    window->children.push_back(std::move(check));
    return;
  }
  MenuEntry submenu = MenuEntry::submenu("Window", {std::move(check)});
  // A new Window submenu goes directly before Help: in File, Edit, Help the position is 2, so
  // Window takes index 2 and Help moves to 3. Without Help it goes last.
  const auto help = help_submenu_position(menu.entries);
  menu.entries.insert(
      help ? menu.entries.begin() + static_cast<std::ptrdiff_t>(*help) : menu.entries.end(),
      std::move(submenu));
}

void add_help_item(hostkit::Menu& menu) {
  MenuEntry docs = MenuEntry::item("open_docs", "Kivo Documentation");
  // Help is looked up by identifier here, but by title when Window is placed; a submenu with the
  // identifier and another title gets the item yet does not guide that placement.
  MenuEntry* help = menu.find(hostkit::HELP_SUBMENU_ID);
  if (help != nullptr && help->is_submenu()) {
    help->children.push_back(std::move(docs));
    return;
  }
  // The new submenu carries the identifier as well as the title, so both lookups can find it.
  menu.entries.push_back(
      MenuEntry::submenu("Help", {std::move(docs)}, std::string(hostkit::HELP_SUBMENU_ID)));
}

void add_debug_submenu(hostkit::Menu& menu) {
  menu.entries.push_back(
      MenuEntry::submenu("Debug", {MenuEntry::item("toggle_devtools", "Toggle DevTools", "F12"),
                                   MenuEntry::item("open_debug_log", "Open Debug Log")}));
}

void open_settings(const hostkit::AppHandle& app) {
  std::string address;
  {
    // The page-load hook writes this field, so the inner block releases the read lock before
    // navigation starts. Until an origin has been recorded, the start page's settings address is
    // used.
    auto origin = app.state<ConfigState>().current_page_origin.read();
    address = *origin ? settings_address(**origin) : std::string(START_PAGE_SETTINGS_URL);
  }
  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) (void)window->navigate(address);
}

void open_debug_log() {
  const auto dir = app_config_dir();
  if (!dir) return;
  const std::filesystem::path file = *dir / FRONTEND_LOG_FILE_NAME;
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  std::string text = platform::path_text(file);
  // A status that cannot be read is treated like a missing file: one line on standard error, and
  // nothing is opened.
  if (error || !std::filesystem::exists(status)) {
    base::write_stderr_line(
        fmt::format("{}Log file does not exist yet: {}", DEBUG_LINE_PREFIX, text));
    return;
  }
  open_with_url_handler(file_url_from_path(text));
}

}  // namespace

MenuEntry* find_file_submenu(std::span<MenuEntry> entries) {
  return find_submenu_titled(entries, "File");
}

MenuEntry* find_window_submenu(std::span<MenuEntry> entries) {
  return find_submenu_titled(entries, "Window");
}

std::optional<std::size_t> help_submenu_position(std::span<const MenuEntry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].is_submenu() && entries[i].text == "Help") return i;
  }
  return std::nullopt;
}

// The order decides the layout: if neither Window nor Help exists, Window is appended first, then
// Help, and Debug comes last. Items are added without looking for earlier ones, so run this once
// per menu.
void add_shell_menu_items(hostkit::Menu& menu, bool show_menu_bar, bool debug) {
  add_file_items(menu);
  add_window_item(menu, show_menu_bar);
  add_help_item(menu);
  if (debug) add_debug_submenu(menu);
}

std::expected<void, std::string> build_app_menu(const hostkit::AppHandle& app) {
  // value_or evaluates its argument first, so default_menu() is called even when a current menu
  // exists.
  hostkit::Menu menu = app.menu().value_or(app.default_menu());
  ConfigState& state = app.state<ConfigState>();
  const bool show_menu_bar = state.config.read()->show_menu_bar;
  add_shell_menu_items(menu, show_menu_bar, state.debug);
  return app.set_menu(std::move(menu));
}

void on_app_menu_event(const hostkit::AppHandle& app, const hostkit::MenuEvent& event) {
  const std::string_view id = event.id;
  if (id == "new_chat") {
    navigate_main_window(app, "/chat");
  } else if (id == "new_window") {
    open_new_app_window(app);
  } else if (id == "open_settings") {
    open_settings(app);
  } else if (id == "open_credits") {
    // The window is shown before it navigates, whereas "new_chat" only navigates.
    show_main_window(app);
    navigate_main_window(app, "/app/credits");
  } else if (id == "open_docs") {
    open_with_url_handler(std::string(DOCS_URL));
  } else if (id == SHOW_MENU_BAR_ITEM_ID) {
    toggle_show_menu_bar(app);
  } else if (id == "open_debug_log") {
    open_debug_log();
  }
  // "toggle_devtools" and every other identifier: nothing.
}

}  // namespace kivo
