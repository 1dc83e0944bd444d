#pragma once

#include <expected>
#include <string>

#include "framework/core/app_handle.h"

namespace kivo {

// The shell's setup hook, run once on the UI thread after window "main" exists and before
// any command or menu event: configuration directory and file, debug log, menus, tray,
// the main window's menu bar and focus, then the connectivity monitor. Never fails.
std::expected<void, std::string> setup_app(bool debug, const hostkit::AppHandle& app);

}  // namespace kivo
