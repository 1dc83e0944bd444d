/*
 * Keeps pages' native menus in step with the objects behind them and routes chosen items back to
 * page actions. A change to a menu object is pushed out by rebuilding each shown root that
 * contains it; a menu event travels the other way, from the runtime through a weak handle to the
 * objects sharing its item id.
 */
#include "framework/core/page_menus.h"

#include <fmt/format.h>

#include "framework/core/app_core.h"

namespace hostkit {

void PageMenus::clear() {
  app_menu.reset();
  window_menus.clear();
  trays.clear();
  objects.clear();
}

void refresh_page_menus(AppCore& core, const MenuObject& changed) {
  PageMenus& menus = core.page_menus;
  if (menus.app_menu && menus.app_menu->contains(changed)) {
    (void)core.install_app_menu(menu_of(*menus.app_menu));
  }
  for (const auto& [label, root] : menus.window_menus) {
    if (root->contains(changed)) (void)core.runtime->set_window_menu(label, menu_of(*root));
  }
  for (const auto& [rid, tray] : menus.trays) {
    if (!tray.menu || !tray.menu->contains(changed)) continue;
    TrayChange change;
    change.menu = std::optional<Menu>(menu_of(*tray.menu));
    (void)core.runtime->update_tray(tray.id, change);
  }
}

std::function<void(const MenuEvent&)> page_menu_delivery(AppCore& core) {
  // A weak reference keeps the stored handler from prolonging the application's life.
  std::weak_ptr<AppCore> weak = core.weak_from_this();
  return [weak](const MenuEvent& event) {
    if (auto alive = weak.lock()) deliver_page_menu_event(*alive, event);
  };
}

void deliver_page_menu_event(AppCore& core, const MenuEvent& event) {
  for (const auto& object : core.page_menus.objects.with_item_id(event.id)) {
    // The new state is stored before the action runs, so an action that reads the item sees it.
    if (event.checked && object->kind == MenuObjectKind::Check) object->checked = *event.checked;
    if (object->action) object->action(event.id);
  }
}

}  // namespace hostkit
