#pragma once

#include <expected>
#include <memory>
#include <string>

#include "framework/core/app_handle.h"
#include "framework/core/plugin.h"

namespace hostkit::plugins {

// "shell": the page command "open" hands a target to the system's default handler when the
// plugin's settings admit it (see OpenScope). Pages may not name the program that opens it.
std::unique_ptr<Plugin> shell_plugin();

// Native code's way to the same handler: no pattern applies, the caller decides what to open.
std::expected<void, std::string> shell_open(const AppHandle& app, const std::string& target);

}  // namespace hostkit::plugins
