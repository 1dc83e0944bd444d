/*
 * Window commands that pass the work to the window builder or the framework and return failures as
 * error text.
 */
#include "src/commands/window_commands.h"

#include <utility>

#include "src/windows/app_windows.h"

namespace kivo {

std::expected<void, std::string> new_window(const hostkit::AppHandle& app, ConfigState& state) {
  // The URL is copied, so the result of read() is not held while the window is built.
  const std::string server_url = state.config.read()->server_url;
  auto window = build_app_window(app, server_url);
  if (!window) return std::unexpected(std::move(window.error()));
  return {};
}

std::expected<void, std::string> start_drag_window(const hostkit::Window& window) {
  return window.start_dragging();
}

}  // namespace kivo
