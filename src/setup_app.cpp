#include "src/setup_app.h"

#include <fmt/format.h>

#include "base/stderr_line.h"
#include "src/config/config_dir.h"
#include "src/config/config_store.h"
#include "src/connectivity/connectivity_monitor.h"
#include "src/menu/app_menu.h"
#include "src/platform/path_text.h"
#include "src/state/config_state.h"
#include "src/state/frontend_log.h"
#include "src/state/shell_constants.h"
#include "src/windows/menu_bar_visibility.h"
#include "src/windows/tray_icon.h"

namespace kivo {

namespace {

void debug_line(std::string_view text) {
  base::write_stderr_line(fmt::format("{}{}", DEBUG_LINE_PREFIX, text));
}

// Announces debug mode and opens the frontend log; without a configuration directory there
// is no log file and no path line.
void start_debug_log(ConfigState& state, const std::optional<std::filesystem::path>& dir) {
  debug_line("Debug mode enabled");
  if (dir) {
    debug_line(
        fmt::format("Frontend logs: {}", platform::path_text(*dir / FRONTEND_LOG_FILE_NAME)));
  }
  debug_line("DevTools will open automatically");
  debug_line("Capturing console.log/warn/error/info/debug from webview");
  std::unique_ptr<platform::AppendFile> file = dir ? open_frontend_log(*dir) : nullptr;
  *state.frontend_log.lock() = std::move(file);
}

}  // namespace

std::expected<void, std::string> setup_app(bool debug, const hostkit::AppHandle& app) {
  ConfigState& state = app.state<ConfigState>();

  const std::optional<std::filesystem::path> dir = cache_app_config_dir();
  LoadedConfig loaded = load_app_config();
  // The two locks are taken one after the other, never together.
  *state.config.write() = std::move(loaded.config);
  *state.config_exists.write() = loaded.config_exists;

  if (debug) start_debug_log(state, dir);

  if (auto menu = build_app_menu(app); !menu) {
    base::write_stderr_line(fmt::format("Failed to setup menu: {}", menu.error()));
  }
  if (auto tray = build_tray_icon(app); !tray) {
    base::write_stderr_line(fmt::format("Failed to setup tray icon: {}", tray.error()));
  }

  if (auto main_window = app.get_window(MAIN_WINDOW_LABEL)) {
    apply_menu_bar_visibility(app, *main_window);
    (void)main_window->set_focus();
    // As announced at the start of debug mode.
    if (debug) (void)main_window->open_devtools();
  }

  start_connectivity_monitor(app);
  return {};
}

}  // namespace kivo
