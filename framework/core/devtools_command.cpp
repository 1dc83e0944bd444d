/*
 * Toggles the developer tools of the window that made the call, answering null on success; a
 * failed toggle is rejected but still counts as served.
 */
#include "framework/core/devtools_command.h"

#include "framework/core/app_handle.h"

namespace hostkit {

bool serve_devtools_command(std::string_view plugin, Invoke& invoke) {
  if (plugin != "webview" || invoke.command() != "internal_toggle_devtools") return false;
  InvokeResolver& resolver = invoke.resolver();
  auto toggled = invoke.calling_window().toggle_devtools();
  if (!toggled) return resolver.reject(toggled.error()), true;
  resolver.resolve(nullptr);
  return true;
}

}  // namespace hostkit
