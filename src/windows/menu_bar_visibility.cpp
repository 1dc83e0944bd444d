/*
 * Applies the show_menu_bar setting to windows and flips it on request. A toggle changes and saves
 * the config first, then updates every window, and last the check mark in the menu.
 */
#include "src/windows/menu_bar_visibility.h"

#include "src/config/config_store.h"
#include "src/state/config_state.h"

namespace kivo {

namespace {

bool read_show_menu_bar(const hostkit::AppHandle& app) {
  return app.state<ConfigState>().config.read()->show_menu_bar;
}

// The first check item "show_menu_bar" inside a top-level submenu.
bool menu_has_show_menu_bar_check(const hostkit::Menu& menu) {
  for (const hostkit::MenuEntry& entry : menu.entries) {
    // A check item directly at the top level does not count, nor does one nested deeper than one
    // submenu.
    if (!entry.is_submenu()) continue;
    for (const hostkit::MenuEntry& child : entry.children) {
      if (child.kind == hostkit::MenuEntryKind::Check && child.id == SHOW_MENU_BAR_ITEM_ID) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void apply_menu_bar_visibility(const hostkit::AppHandle& app, const hostkit::Window& window) {
  // The lock is released before the framework is asked anything.
  if (!read_show_menu_bar(app)) (void)window.hide_menu();
}

void toggle_show_menu_bar(const hostkit::AppHandle& app) {
  bool visible = false;
  {
    // One write lock covers the flip and the save, so two toggles cannot mix; the block ends it
    // before the windows are touched. The windows follow the value in memory even when saving
    // fails.
    auto config = app.state<ConfigState>().config.write();
    config->show_menu_bar = !config->show_menu_bar;
    (void)save_config(*config);
    visible = config->show_menu_bar;
  }
  for (const hostkit::Window& window : app.windows()) {
    if (visible) {
      (void)window.show_menu();
    } else {
      (void)window.hide_menu();
    }
  }
}

void toggle_menu_bar(const hostkit::AppHandle& app) {
  toggle_show_menu_bar(app);
  // Read afresh, so the check mark takes the current value even if another toggle came in between.
  const bool visible = read_show_menu_bar(app);
  if (auto menu = app.menu(); menu && menu_has_show_menu_bar_check(*menu)) {
    (void)app.set_menu_item_checked(SHOW_MENU_BAR_ITEM_ID, visible);
  }
}

}  // namespace kivo
