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
  ResourceId rid = 0;
  std::string id;
  std::shared_ptr<MenuObject> menu;
  // Told the icon's click, enter, move and leave events (the page's action); may be empty.
  std::function<void(const nlohmann::json& event)> action;
};

// A tray icon's entry in the application's resource table; closing it takes the icon away.
class TrayResource final : public Resource {
 public:
  static constexpr std::string_view KIND = "tray";
  explicit TrayResource(std::function<void()> on_close) : on_close_(std::move(on_close)) {}
  ~TrayResource() override {
    if (on_close_) on_close_();
  }
  TrayResource(const TrayResource&) = delete;
  TrayResource& operator=(const TrayResource&) = delete;
  std::string_view kind() const override { return KIND; }

 private:
  std::function<void()> on_close_;
};

// The menus and tray icons that pages made, and where they are shown. Used on the
// user-interface thread only, where page calls and menu events arrive.
struct PageMenus {
  explicit PageMenus(ResourceTable& table) : objects(table) {}
  PageMenus(const PageMenus&) = delete;
  PageMenus& operator=(const PageMenus&) = delete;

  // Lets go of every object; the pages' actions hold the application, so it is released too.
  void clear();

  MenuResources objects;
  std::shared_ptr<MenuObject> app_menu;  // a page's menu set as the application menu
  std::map<std::string, std::shared_ptr<MenuObject>> window_menus;  // by window label
  std::map<std::string, PageTray> trays;                            // by tray id
  std::uint64_t generated_tray_ids = 0;
};

// The page commands "plugin:menu|..." and "plugin:tray|..."; false when the name is not theirs.
bool serve_menu_command(AppCore& core, Invoke& invoke);
bool serve_tray_command(AppCore& core, Invoke& invoke);
// Shows every page menu or tray menu that holds `changed` again, so it shows the change.
void refresh_page_menus(AppCore& core, const MenuObject& changed);
// Hands a chosen item to the actions of the page's items with its id; a check item takes the
// state the choice gave it.
void deliver_page_menu_event(AppCore& core, const MenuEvent& event);
// The same as a handler a runtime keeps, which does nothing once the application is gone.
std::function<void(const MenuEvent&)> page_menu_delivery(AppCore& core);

}  // namespace hostkit
