#pragma once

#include <string_view>

#include "framework/core/invoke.h"

namespace hostkit {

// Serves "plugin:webview|internal_toggle_devtools": the calling web view's developer tools are
// opened, or closed when open. False for every other command.
bool serve_devtools_command(std::string_view plugin, Invoke& invoke);

}  // namespace hostkit
