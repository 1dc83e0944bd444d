/*
 * Keeps a map of window states in memory, filled from the state file at setup and written back at
 * exit or when a page asks. A window that becomes ready is restored if its label is known, and
 * otherwise recorded; a closing window is recorded again, so its entry outlives it. The mutex
 * guards the map only: it is released before windows are called or the file is written. Setup must
 * come first, because it sets the file path that saving needs.
 */
#include "framework/plugins/window_state/window_state_plugin.h"

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/stderr_line.h"
#include "framework/core/app_handle.h"
#include "framework/core/invoke.h"
#include "framework/plugins/common/user_config_dir.h"

namespace hostkit::plugins {

namespace {

constexpr std::chrono::seconds STALE_TEMPORARY_AGE{60};

}  // namespace

WindowStatePlugin::WindowStatePlugin(WindowStateOptions options) : options_(std::move(options)) {}

std::expected<void, std::string> WindowStatePlugin::setup(const AppHandle& app,
                                                          const nlohmann::json& /*config*/) {
  std::filesystem::path config_base;
  if (options_.config_base) {
    config_base = *options_.config_base;
  } else {
    auto found = user_config_base_dir();
    if (!found) {
      // No folder to keep them in costs the saved states, never the start of the program.
      base::write_stderr_line(
          fmt::format("window-state: {}; window states are not kept", found.error()));
      // file_ stays empty, which on_exit and save take to mean that there is nowhere to write.
      // States are still tracked in memory.
      return {};
    }
    config_base = std::move(*found);
  }
  file_ = window_state_file_path(config_base, app.config().identifier, options_.filename);
  // Saves killed part-way leave their temporaries behind; a young one may be another
  // instance's save in flight.
  (void)base::remove_stale_temporaries(file_, STALE_TEMPORARY_AGE);
  // A damaged or unreadable file costs the saved states, never the start of the program.
  auto loaded = load_window_states(file_);
  if (!loaded) {
    base::write_stderr_line(fmt::format("window-state: {}: {}", file_.string(), loaded.error()));
  }
  // Locked only now, so that reading the file does not hold up other users of the map.
  std::lock_guard lock(mutex_);
  // After a failed load the map starts empty, and the next successful save replaces the file.
  states_ = loaded ? std::move(*loaded) : WindowStateMap{};
  return {};
}

void WindowStatePlugin::on_window_ready(const Window& window) {
  // The answer is carried out of the locked block because restore and snapshot lock the same mutex
  // themselves; calling them with it held would deadlock.
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    known = states_.contains(window.label());
  }
  if (known) {
    restore(window, options_.flags);
  } else {
    snapshot(window, options_.flags);
  }
}

void WindowStatePlugin::on_window_closing(const Window& window) {
  snapshot(window, options_.flags);
}

void WindowStatePlugin::on_exit(const AppHandle& app) {
  if (file_.empty()) return;  // nowhere to keep them (said at set-up)
  // Refreshes the windows still open; those closed earlier keep the entry made by
  // on_window_closing.
  snapshot_all(app, options_.flags);
  if (auto saved = save(); !saved) base::write_stderr_line("window-state: " + saved.error());
}

bool WindowStatePlugin::invoke(Invoke& invoke) {
  const std::string& command = invoke.command();
  if (command == "filename") {
    invoke.resolver().resolve(options_.filename);
    return true;
  }
  if (command == "save_window_state") {
    auto flags = invoke.arg<std::uint32_t>("flags");
    if (!flags) return invoke.resolver().reject(flags.error()), true;
    // The page's flags apply here, not those from the options. The save that follows writes the
    // whole map, including kinds and windows this snapshot did not touch.
    snapshot_all(invoke.app(), *flags);
    invoke.resolver().respond_result(save());
    return true;
  }
  if (command == "restore_state") {
    auto label = invoke.arg<std::string>("label");
    if (!label) return invoke.resolver().reject(label.error()), true;
    auto flags = invoke.arg<std::uint32_t>("flags");
    if (!flags) return invoke.resolver().reject(flags.error()), true;
    auto window = invoke.app().get_window(*label);
    if (!window) return invoke.resolver().reject(fmt::format("window {} not found", *label)), true;
    restore(*window, *flags);
    // The page gets null even if no state was saved for the window; a failure to apply one goes to
    // stderr.
    invoke.resolver().resolve(nullptr);
    return true;
  }
  return false;
}

void WindowStatePlugin::snapshot(const Window& window, std::uint32_t flags) {
  // Asked for before the lock is taken. Without a geometry the saved entry stays as it was.
  auto geometry = window.geometry();
  if (!geometry) return;
  std::lock_guard lock(mutex_);
  // An unknown label gets a default entry here. Its 0x0 size makes update_window_state accept the
  // first geometry in any form.
  WindowState& saved = states_[window.label()];
  saved = update_window_state(saved, *geometry, flags);
}

void WindowStatePlugin::restore(const Window& window, std::uint32_t flags) {
  std::optional<WindowState> saved;
  {
    std::lock_guard lock(mutex_);
    // Copied out, so the window can be queried and changed below without holding the mutex.
    if (auto it = states_.find(window.label()); it != states_.end()) saved = it->second;
  }
  if (!saved) return;
  auto current = window.geometry();
  if (!current) return;
  // The current geometry is the base, so kinds outside the flags keep their present values.
  if (auto applied = window.apply_geometry(restored_geometry(*saved, *current, flags)); !applied) {
    base::write_stderr_line(fmt::format("window-state: {}: {}", window.label(), applied.error()));
  }
}

std::expected<void, std::string> WindowStatePlugin::save() const {
  if (file_.empty()) return std::unexpected(std::string("the window-state plugin was not set up"));
  WindowStateMap copy;
  {
    std::lock_guard lock(mutex_);
    // Writing from a copy keeps the slow file work outside the lock.
    copy = states_;
  }
  return save_window_states(file_, copy);
}

void WindowStatePlugin::snapshot_all(const AppHandle& app, std::uint32_t flags) {
  for (const Window& window : app.windows())
    snapshot(window, flags);
}

std::unique_ptr<Plugin> window_state_plugin(WindowStateOptions options) {
  return std::make_unique<WindowStatePlugin>(std::move(options));
}

}  // namespace hostkit::plugins
