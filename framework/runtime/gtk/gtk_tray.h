#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/core/tray.h"
#include "framework/runtime/gtk/gtk_menu_builder.h"

namespace hostkit::gtk {

// One tray icon shown through the status-notifier protocol. Without a host for it on the
// desktop the icon simply stays invisible; creating it never fails the program. Its menu is
// built at once; the indicator itself (a look-up on the session bus and the picture's file)
// is made by show(), which the runtime calls once the first page no longer waits for it.
class GtkTray {
 public:
  // `on_predefined` carries out the framework's own items of the menu (quit and the like).
  GtkTray(const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
          std::function<void(const TrayIconEvent&)> on_icon,
          std::function<void(PredefinedItem)> on_predefined);
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  // Registers the indicator with its picture and menu; later calls do nothing.
  void show();
  bool shown() const;

  const std::string& id() const { return id_; }
  bool set_checked(const std::string& id, bool checked) { return built_.set_checked(id, checked); }
  bool set_enabled(const std::string& id, bool enabled) { return built_.set_enabled(id, enabled); }
  // Changes what the icon shows; refused as a whole when the protocol cannot show it.
  std::expected<void, std::string> update(const TrayChange& change);
  // Whether the indicator is active (shown by a status host); for tests.
  bool active() const;

 private:
  struct Indicator;
  std::string id_;
  std::optional<std::string> tooltip_;
  std::optional<std::string> title_;
  bool visible_ = true;
  unsigned icon_generation_ = 0;  // a changed picture gets a new file, which hosts reload
  std::optional<PngImage> png_;
  std::optional<OwnedRgbaImage> pixels_;
  std::function<void(const MenuEvent&)> on_menu_;
  std::function<void(const TrayIconEvent&)> on_icon_;
  std::function<void(PredefinedItem)> on_predefined_;
  void build_menu(const Menu& menu);
  void apply_icon();

  BuiltMenu built_;
  std::unique_ptr<Indicator> indicator_;
};

}  // namespace hostkit::gtk
