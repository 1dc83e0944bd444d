#pragma once

#include <expected>
#include <string>

#include "framework/core/app_handle.h"
#include "src/state/config_state.h"

namespace kivo {

// Opens an app window on the configured server: "Invalid URL: " and the parser's reason when
// the stored URL does not parse, else the framework's text when the window cannot be built.
// Unlike the menu's New Window it asks for no focus.
std::expected<void, std::string> new_window(const hostkit::AppHandle& app, ConfigState& state);

// Hands the calling window to the system's move-by-pointer mode; the framework's text when the
// request fails.
std::expected<void, std::string> start_drag_window(const hostkit::Window& window);

}  // namespace kivo
