#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/core/menu_resources.h"
#include "framework/core/rgba_image.h"
#include "framework/core/tray.h"

namespace hostkit {

class AppCore;
class Invoke;

// A tray icon that a page made.
struct PageTray {
  std::string id;
  std::shared_ptr<MenuObject> menu;
  // Told the icon's click, enter, move and leave events (the page's action); may be empty.
  std::function<void(const nlohmann::json& event)> action;
};

// The menus and tray icons that pages made, and where they are shown. Used on the
// user-interface thread only, where page calls and menu events arrive.
struct PageMenus {
  PageMenus();
  PageMenus(const PageMenus&) = delete;
  PageMenus& operator=(const PageMenus&) = delete;

  // Lets go of every object; the pages' actions hold the application, so it is released too.
  void clear();

  // Menus, tray icons and pictures share one space of resource ids.
  std::uint32_t next_resource_id() { return ++last_resource_id; }

  std::uint32_t last_resource_id = 0;
  MenuResources objects;
  std::shared_ptr<MenuObject> app_menu;  // a page's menu set as the application menu
  std::map<std::string, std::shared_ptr<MenuObject>> window_menus;  // by window label
  std::map<std::uint32_t, PageTray> trays;                          // by resource id
};

// A picture a page gives for an icon: PNG bytes (an array of numbers) or an object
// {"rgba": [...], "width": w, "height": h} of straight RGBA pixels.
std::expected<OwnedRgbaImage, std::string> icon_from_json(const nlohmann::json& value);

// The page commands "plugin:menu|..." and "plugin:tray|..."; false when the name is not theirs.
bool serve_menu_command(AppCore& core, Invoke& invoke);
bool serve_tray_command(AppCore& core, Invoke& invoke);
// Shows every page menu or tray menu that holds `changed` again, so it shows the change.
void refresh_page_menus(AppCore& core, const MenuObject& changed);
// Hands a chosen item to the actions of the page's items with its id; a check item takes the
// state the choice gave it.
void deliver_page_menu_event(AppCore& core, const MenuEvent& event);

}  // namespace hostkit
