#pragma once

#include <string>
#include <string_view>

#include "framework/core/app_handle.h"

namespace kivo {

// Unminimises, shows and focuses window "main" (each request's error ignored); without that
// window, opens a new app window on the configured server instead.
void show_main_window(const hostkit::AppHandle& app);

// Navigates window "main" to `path` on the configured server; does nothing without that
// window or when the server URL does not parse.
void navigate_main_window(const hostkit::AppHandle& app, std::string_view path);

// Hands a target (an address or a file URL) to the system's default handler without waiting;
// failures are not reported.
void open_with_url_handler(const std::string& target);

}  // namespace kivo
