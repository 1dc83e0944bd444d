/*
 * Opens further windows on the server. The menu path copies the address out of the config and
 * starts a task; the task builds the window, which includes applying the menu bar setting, and
 * then asks for focus.
 */
#include "src/windows/app_windows.h"

#include <utility>

#include "base/uuid.h"
#include "src/state/config_state.h"
#include "src/windows/menu_bar_visibility.h"

namespace kivo {

std::string new_app_window_label() {
  return std::string(APP_WINDOW_LABEL_PREFIX) + base::new_uuid_v4();
}

hostkit::WindowDefinition app_window_definition(std::string label, const hostkit::url::Url& page) {
  hostkit::WindowDefinition definition;
  definition.label = std::move(label);
  definition.url = hostkit::ExternalUrl{std::string(page.href())};
  definition.title = std::string(APP_WINDOW_TITLE);
  definition.width = APP_WINDOW_WIDTH;
  definition.height = APP_WINDOW_HEIGHT;
  definition.min_width = APP_WINDOW_MIN_WIDTH;
  definition.min_height = APP_WINDOW_MIN_HEIGHT;
  return definition;
}

std::expected<hostkit::Window, std::string> build_app_window(const hostkit::AppHandle& app,
                                                             std::string_view server_url) {
  std::string label = new_app_window_label();
  auto page = hostkit::url::Url::parse(server_url);
  // Returns before the framework is asked for anything, so a bad address never leaves a window
  // behind.
  if (!page) return std::unexpected("Invalid URL: " + page.error().description);
  auto window = app.build_window(app_window_definition(std::move(label), *page));
  if (!window) return std::unexpected(std::move(window.error()));
  // Needs the finished window, and reads the setting only now, so a change made during the build
  // still counts.
  apply_menu_bar_visibility(app, *window);
  return std::move(*window);
}

void open_new_app_window(const hostkit::AppHandle& app) {
  // The read lock ends with this statement; the task works on its own copy of the address.
  std::string server_url = app.state<ConfigState>().config.read()->server_url;
  // The handle is captured by value because the task can outlive the caller's reference.
  app.async_runtime().spawn([app, server_url = std::move(server_url)]() mutable {
    open_app_window_task(std::move(app), std::move(server_url));
  });
}

void open_app_window_task(hostkit::AppHandle app, std::string server_url) {
  auto window = build_app_window(app, server_url);
  if (!window) return;
  (void)window->set_focus();
}

}  // namespace kivo
