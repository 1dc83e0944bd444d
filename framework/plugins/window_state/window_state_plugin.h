#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/core/plugin.h"
#include "framework/plugins/window_state/window_state_file.h"

namespace hostkit::plugins {

struct WindowStateOptions {
  // The kinds of state saved and restored.
  std::uint32_t flags = STATE_ALL;
  std::string filename = std::string(DEFAULT_STATE_FILENAME);
  // Folder that holds the application's folder; none means the user's configuration folder.
  std::optional<std::filesystem::path> config_base;
};

// "window-state": restores each window's saved size, position and flags when it is created and
// writes the states of all windows to "<config>/<identifier>/.window-state.json" when the
// event loop ends. Page commands: filename, save_window_state {flags}, restore_state
// {label, flags}.
class WindowStatePlugin final : public Plugin {
 public:
  explicit WindowStatePlugin(WindowStateOptions options = {});

  const std::string& name() const override { return name_; }
  std::expected<void, std::string> setup(const AppHandle& app,
                                         const nlohmann::json& config) override;
  void on_window_ready(const Window& window) override;
  void on_window_closing(const Window& window) override;
  void on_exit(const AppHandle& app) override;
  bool invoke(Invoke& invoke) override;

  // Takes the window's current state into the saved set (the framework does so just before a
  // window closes, so the state of a window closed before the end is kept too).
  void snapshot(const Window& window, std::uint32_t flags);
  // Applies the saved state of the window, if there is one.
  void restore(const Window& window, std::uint32_t flags);
  // Writes the saved set to the state file.
  std::expected<void, std::string> save() const;

  const std::filesystem::path& state_file() const { return file_; }

 private:
  void snapshot_all(const AppHandle& app, std::uint32_t flags);

  std::string name_ = "window-state";
  WindowStateOptions options_;
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  WindowStateMap states_;
};

std::unique_ptr<Plugin> window_state_plugin(WindowStateOptions options = {});

}  // namespace hostkit::plugins
