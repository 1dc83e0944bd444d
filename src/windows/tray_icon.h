#pragma once

#include <expected>
#include <optional>
#include <string>

#include "framework/core/app_handle.h"
#include "framework/core/menu.h"
#include "framework/core/tray.h"

namespace kivo {

// The tray's picture: the built-in PNG when its header reads as an RGBA picture (passed on
// undecoded), else a copy of the default window icon, else none.
void set_tray_picture(const hostkit::AppHandle& app, hostkit::TrayIcon& icon);

// The tray menu, top to bottom: three items, a separator, the disabled checked item
// "Show in Menu Bar", a separator and the framework's quit item "Quit Kivo".
hostkit::Menu tray_menu();

// Creates the tray icon "kivo-tray" with its tooltip, picture, menu and handlers.
std::expected<void, std::string> build_tray_icon(const hostkit::AppHandle& app);

void on_tray_menu_event(const hostkit::AppHandle& app, const hostkit::MenuEvent& event);
void on_tray_icon_event(const hostkit::AppHandle& app, const hostkit::TrayIconEvent& event);

}  // namespace kivo
