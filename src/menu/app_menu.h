#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "framework/core/app_handle.h"
#include "framework/core/menu.h"

namespace kivo {

// The first top-level submenu titled exactly "File" (respectively "Window"), or null.
hostkit::MenuEntry* find_file_submenu(std::span<hostkit::MenuEntry> entries);
hostkit::MenuEntry* find_window_submenu(std::span<hostkit::MenuEntry> entries);
// The position of the first top-level submenu titled exactly "Help".
std::optional<std::size_t> help_submenu_position(std::span<const hostkit::MenuEntry> entries);

// Adds the shell's items to `menu`: four File items first, "Show Menu Bar" at the end of
// Window, "Kivo Documentation" at the end of Help, and a Debug submenu in debug mode.
void add_shell_menu_items(hostkit::Menu& menu, bool show_menu_bar, bool debug);

// Builds the application menu from the current or the default menu and installs it.
std::expected<void, std::string> build_app_menu(const hostkit::AppHandle& app);

// The application-wide menu listener.
void on_app_menu_event(const hostkit::AppHandle& app, const hostkit::MenuEvent& event);

}  // namespace kivo
