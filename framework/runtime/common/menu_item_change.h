#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/core/menu.h"

namespace hostkit::runtime {

// A change of the state of every menu item with one id: its check mark or whether it can be
// chosen.
struct MenuItemChange {
  std::optional<bool> checked;
  std::optional<bool> enabled;
};

// Applies the change to every entry with the id in a menu model, submenus included; true when
// one had it.
bool change_menu_entries(std::vector<MenuEntry>& entries, const std::string& id,
                         const MenuItemChange& change);

// Applies the change to a platform's built copy of a menu (anything with set_checked and
// set_enabled); true when it had the id.
template <typename BuiltMenu>
bool change_built_menu(BuiltMenu& menu, const std::string& id, const MenuItemChange& change) {
  bool found = false;
  if (change.checked) found = menu.set_checked(id, *change.checked) || found;
  if (change.enabled) found = menu.set_enabled(id, *change.enabled) || found;
  return found;
}

}  // namespace hostkit::runtime
