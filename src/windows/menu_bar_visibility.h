#pragma once

#include "framework/core/app_handle.h"

namespace kivo {

inline constexpr std::string_view SHOW_MENU_BAR_ITEM_ID = "show_menu_bar";

// Hides the window's menu when show_menu_bar is false; never shows a menu.
void apply_menu_bar_visibility(const hostkit::AppHandle& app, const hostkit::Window& window);

// Flips show_menu_bar, saves it (a failed save is ignored: the new value stays in memory),
// then shows or hides the menus of every window.
void toggle_show_menu_bar(const hostkit::AppHandle& app);

// The page command: toggles, then keeps the menu's "Show Menu Bar" check mark in step.
void toggle_menu_bar(const hostkit::AppHandle& app);

}  // namespace kivo
