/*
 * Moves the calling web view through its history or to a path on the configured server, and hands
 * external URLs to the system. Window calls discard their result, whereas open_in_browser has
 * external_browser_url judge the URL first and reports each failure as text.
 */
#include "src/commands/navigation_commands.h"

#include <optional>

#include "framework/plugins/shell/shell_plugin.h"
#include "src/state/url_ops.h"

namespace kivo {

void go_back(const hostkit::Window& window) {
  (void)window.eval("window.history.back()");
}

void go_forward(const hostkit::Window& window) {
  (void)window.eval("window.history.forward()");
}

void reload_page(const hostkit::Window& window) {
  (void)window.eval("window.location.reload()");
}

void navigate_to(const hostkit::Window& window, ConfigState& state, std::string_view path) {
  // Copied out so that the configuration lock is released before the URL is parsed and the window
  // navigates.
  const std::string server_url = state.config.read()->server_url;
  const auto server = parse_absolute_url(server_url);
  if (!server) return;
  (void)window.navigate(url_with_path(*server, path));
}

std::expected<void, std::string> open_in_browser(const hostkit::AppHandle& app,
                                                 std::string_view url) {
  auto target = external_browser_url(url);
  if (!target) return std::unexpected(std::move(target.error()));
  if (!open_external_url(app, *target)) {
    return std::unexpected(std::string("Failed to open URL in default browser"));
  }
  return {};
}

bool open_external_url(const hostkit::AppHandle& app, const std::string& url) {
  return hostkit::plugins::shell_open(app, url).has_value();
}

}  // namespace kivo
