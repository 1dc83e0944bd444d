#pragma once

#include "framework/core/app_core.h"
#include "framework/core/invoke.h"

namespace hostkit {

// The facilities that pages reach as "plugin:<facility>|<command>", one file each. Each answers
// true when it served the command (the call has been or will be answered), false when the
// facility has no such command.
bool serve_image_command(AppCore& core, Invoke& invoke);
bool serve_resources_command(AppCore& core, Invoke& invoke);
bool serve_path_command(AppCore& core, Invoke& invoke);
// Window queries beyond the geometry: title, theme, scale, the is_* switches, displays and the
// pointer.
bool serve_window_traits_query(AppCore& core, Invoke& invoke);

// The window a window or web-view query is about: the "label" argument, else the caller's.
std::expected<Window, std::string> target_window(Invoke& invoke);

}  // namespace hostkit
