/*
 * Recursively writes a check or enabled state into the menu entries with one id.
 */
#include "framework/runtime/common/menu_item_change.h"

namespace hostkit::runtime {

bool change_menu_entries(std::vector<MenuEntry>& entries, const std::string& id,
                         const MenuItemChange& change) {
  bool found = false;
  for (auto& entry : entries) {
    if (entry.id == id) {
      if (change.checked) entry.checked = *change.checked;
      if (change.enabled) entry.enabled = *change.enabled;
      found = true;
    }
    // Called before `found` is tested, so an earlier match cannot skip the submenu.
    found = change_menu_entries(entry.children, id, change) || found;
  }
  return found;
}

}  // namespace hostkit::runtime
