#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/menu.h"
#include "framework/runtime/gtk/gtk_widget_ptr.h"

namespace hostkit::gtk {

// What a menu item does when chosen: an item of the application's own reports its id (and a
// check item its new state); a predefined item is carried out by the runtime.
struct MenuActions {
  std::function<void(const std::string& id, std::optional<bool> checked)> on_item;
  std::function<void(PredefinedItem item)> on_predefined;
};

// The GTK widgets built for one menu tree (a window's menu bar or the tray's menu), with the
// items that carry an id, so later state changes reach every copy of an item.
class BuiltMenu {
 public:
  BuiltMenu() = default;
  BuiltMenu(const BuiltMenu&) = delete;
  BuiltMenu& operator=(const BuiltMenu&) = delete;

  // The menu bar of a window; `accelerators` receives the items' key bindings.
  static WidgetPtr build_bar(const Menu& menu, GtkAccelGroup* accelerators, BuiltMenu& into,
                             MenuActions actions);
  // A pop-up menu (the tray's).
  static WidgetPtr build_popup(const Menu& menu, BuiltMenu& into, MenuActions actions);

  // Changes the items with this id; false when this menu has none.
  bool set_checked(const std::string& id, bool checked);
  bool set_enabled(const std::string& id, bool enabled);
  // Chooses the first item with this id as the user would; false when there is none.
  bool activate(const std::string& id);
  void clear() { items_.clear(); }

 private:
  void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
            GtkAccelGroup* accelerators);
  GtkWidget* make_item(const MenuEntry& entry, GtkAccelGroup* accelerators);

  MenuActions actions_;
  std::map<std::string, std::vector<GtkWidget*>> items_;
  bool updating_ = false;
};

// The GTK form of an accelerator text such as "CmdOrCtrl+Shift+M" ("<Control><Shift>m");
// empty when the text names no key.
std::string gtk_accelerator_text(const std::string& accelerator);

}  // namespace hostkit::gtk
