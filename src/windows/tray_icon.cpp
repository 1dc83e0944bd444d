/*
 * Builds the tray icon, hands it to the framework and answers its events. build_tray_icon fills in
 * one TrayIcon completely, picture, menu and both handlers, before create_tray takes it over.
 * After that, control comes back through the two handlers, which turn menu ids and clicks into
 * calls on the main window. The id strings in tray_menu and those compared in on_tray_menu_event
 * are the link between the two, so they have to change together.
 */
#include "src/windows/tray_icon.h"

#include "framework/core/png_image.h"
#include "manifest/embedded_asset_tables.h"
#include "src/windows/main_window.h"

namespace kivo {

void set_tray_picture(const hostkit::AppHandle& app, hostkit::TrayIcon& icon) {
  // Handed on as it is: the Linux indicator shows it from a file, so decoding it here and
  // encoding it again there would be work for nothing. Its pixels are checked by the tests.
  if (auto png = hostkit::read_png_header(manifest::tables::tray_picture_png())) {
    icon.png = *png;
    return;
  }
  // Reached when the PNG header could not be read. With no default icon either, the icon stays as
  // it came in, and build_tray_icon goes on to create it.
  const auto& fallback = app.context().default_window_icon;
  if (!fallback) return;
  icon.icon = hostkit::OwnedRgbaImage{
      {fallback->rgba.begin(), fallback->rgba.end()}, fallback->width, fallback->height};
}

hostkit::Menu tray_menu() {
  using hostkit::MenuEntry;
  MenuEntry in_menu_bar = MenuEntry::check("tray_show_in_menu_bar", "Show in Menu Bar", true);
  in_menu_bar.enabled = false;
  return hostkit::Menu{{
      MenuEntry::item("tray_open_app", "Open Kivo"),
      MenuEntry::item("tray_open_chat", "Open Chat Window"),
      MenuEntry::item("tray_open_credits", "Open Credits"),
      MenuEntry::predefined_item(hostkit::PredefinedItem::Separator),
      std::move(in_menu_bar),
      MenuEntry::predefined_item(hostkit::PredefinedItem::Separator),
      MenuEntry::predefined_item(hostkit::PredefinedItem::Quit, "Quit Kivo"),
  }};
}

std::expected<void, std::string> build_tray_icon(const hostkit::AppHandle& app) {
  hostkit::TrayIcon icon;
  icon.id = "kivo-tray";
  icon.tooltip = "Kivo";
  set_tray_picture(app, icon);
  icon.menu = tray_menu();
  icon.on_menu_event = on_tray_menu_event;
  icon.on_icon_event = on_tray_icon_event;
  return app.create_tray(std::move(icon));
}

// An id that matches no branch is ignored, so a new item in tray_menu does nothing here until it
// gets its own branch.
void on_tray_menu_event(const hostkit::AppHandle& app, const hostkit::MenuEvent& event) {
  if (event.id == "tray_open_app") {
    show_main_window(app);
  } else if (event.id == "tray_open_chat") {
    show_main_window(app);
    navigate_main_window(app, "/chat");
  } else if (event.id == "tray_open_credits") {
    show_main_window(app);
    navigate_main_window(app, "/app/credits");
  }
}

void on_tray_icon_event(const hostkit::AppHandle& app, const hostkit::TrayIconEvent& event) {
  if (event.kind == hostkit::TrayIconEvent::Kind::Click) show_main_window(app);
}

}  // namespace kivo
