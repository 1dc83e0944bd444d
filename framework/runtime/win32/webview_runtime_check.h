#pragma once

#include <optional>
#include <string>

#include "framework/core/dialogs.h"

namespace hostkit::win32 {

inline constexpr int MISSING_WEBVIEW_RUNTIME_EXIT_CODE = 1;

// Asks the loader for the installed web engine runtime's version once at start-up; only whether
// that worked is kept. Nothing when the runtime can be used, otherwise the reason.
std::optional<std::string> missing_webview_runtime();

// What the user is told when the runtime cannot be used.
MessageBoxOptions missing_webview_runtime_message(const std::string& reason);

}  // namespace hostkit::win32
