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

}  // namespace hostkit
