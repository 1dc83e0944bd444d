/*
 * Brings the main window forward or sends it to another address, looking it up by label on each
 * call because it may be gone, and starts the system's handler for outside targets.
 */
#include "src/windows/main_window.h"

#include "src/platform/process.h"
#include "src/platform/system_programs.h"
#include "src/state/config_state.h"
#include "src/state/shell_constants.h"
#include "src/state/url_ops.h"
#include "src/windows/app_windows.h"

namespace kivo {

void show_main_window(const hostkit::AppHandle& app) {
  auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return open_new_app_window(app);
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

void navigate_main_window(const hostkit::AppHandle& app, std::string_view path) {
  // Copied so that the config lock is released before the framework is called.
  const std::string server_url = app.state<ConfigState>().config.read()->server_url;
  auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  const auto server = parse_absolute_url(server_url);
  if (!server) return;
  (void)window->navigate(url_with_path(*server, path));
}

void open_with_url_handler(const std::string& target) {
  const platform::ProgramLaunch launch = platform::url_handler_launch(target);
  (void)platform::start_detached(launch.program, launch.arguments);
}

}  // namespace kivo
