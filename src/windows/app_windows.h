#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/core/app_handle.h"
#include "framework/url/url.h"

namespace kivo {

// Further windows on the configured chat server, besides window "main". They load the server
// URL directly (no start page) and the shell keeps no record of them.

inline constexpr std::string_view APP_WINDOW_LABEL_PREFIX = "kivo-";
inline constexpr std::string_view APP_WINDOW_TITLE = "Kivo";
inline constexpr double APP_WINDOW_WIDTH = 1200;
inline constexpr double APP_WINDOW_HEIGHT = 800;
inline constexpr double APP_WINDOW_MIN_WIDTH = 800;
inline constexpr double APP_WINDOW_MIN_HEIGHT = 600;

// "kivo-" and a new random version-4 UUID: labels never repeat within a run.
std::string new_app_window_label();

// The window's description: the framework's defaults but for label, page, title and sizes.
hostkit::WindowDefinition app_window_definition(std::string label, const hostkit::url::Url& page);

// Builds an app window on `server_url` and hides its menu when show_menu_bar is false. Errors:
// "Invalid URL: " and the parser's reason, or the framework's text when building fails.
// Blocks until the user-interface thread has built the window; holds no lock meanwhile.
std::expected<hostkit::Window, std::string> build_app_window(const hostkit::AppHandle& app,
                                                             std::string_view server_url);

// The menu and tray path: starts open_app_window_task on the run time and returns at once.
void open_new_app_window(const hostkit::AppHandle& app);

// Builds the window, then asks for the keyboard focus; every failure is dropped.
void open_app_window_task(hostkit::AppHandle app, std::string server_url);

}  // namespace kivo
