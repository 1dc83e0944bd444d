#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/core/app_handle.h"
#include "framework/core/invoke.h"
#include "webview/page_events.h"

namespace hostkit::url {
class Url;
}

namespace hostkit {

// A page load of one web view: the phase and the address the web view reports.
struct PageLoadEvent {
  webview::LoadPhase phase = webview::LoadPhase::Started;
  std::string url;
};

// A plugin: a name, hooks the framework calls, an optional page script and its own commands
// ("plugin:<name>|<command>"). Plugins are set up and asked about navigations in the order in
// which they were registered. Every hook runs on the user-interface thread.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual const std::string& name() const = 0;
  // Once at start-up with the plugin's entry of PluginSettings (null when it has none).
  virtual std::expected<void, std::string> setup(const AppHandle& /*app*/,
                                                 const nlohmann::json& /*config*/) {
    return {};
  }
  // Added to every page after the page API scripts.
  virtual std::optional<std::string> page_script() const { return std::nullopt; }
  // A window and its web view have been created.
  virtual void on_window_ready(const Window& /*window*/) {}
  // Asked before each navigation; false refuses it.
  virtual bool on_navigation(const Window& /*window*/, const url::Url& /*target*/) { return true; }
  virtual void on_page_load(const Window& /*window*/, const PageLoadEvent& /*event*/) {}
  // The window is about to go away; its geometry can still be read.
  virtual void on_window_closing(const Window& /*window*/) {}
  // The event loop is ending.
  virtual void on_exit(const AppHandle& /*app*/) {}
  // Serves one of the plugin's commands (invoke.command() is the part after "|"); false when
  // the plugin has no such command.
  virtual bool invoke(Invoke& /*invoke*/) { return false; }
};

// Names the framework keeps for its own facilities; a plugin may not take them.
bool is_reserved_plugin_name(std::string_view name);

// Builds a plugin from functions.
class PluginBuilder {
 public:
  using SetupHook =
      std::function<std::expected<void, std::string>(const AppHandle&, const nlohmann::json&)>;
  using NavigationHook = std::function<bool(const Window&, const url::Url&)>;
  using PageLoadHook = std::function<void(const Window&, const PageLoadEvent&)>;
  using WindowHook = std::function<void(const Window&)>;
  using ExitHook = std::function<void(const AppHandle&)>;

  explicit PluginBuilder(std::string name) : name_(std::move(name)) {}

  PluginBuilder& setup(SetupHook hook);
  PluginBuilder& on_navigation(NavigationHook hook);
  PluginBuilder& on_page_load(PageLoadHook hook);
  PluginBuilder& on_window_ready(WindowHook hook);
  PluginBuilder& on_exit(ExitHook hook);
  PluginBuilder& page_script(std::string script);
  PluginBuilder& invoke_handler(CommandHandler handler);

  // Fails for a name that the framework reserves.
  std::expected<std::unique_ptr<Plugin>, std::string> build();

 private:
  std::string name_;
  SetupHook setup_;
  NavigationHook on_navigation_;
  PageLoadHook on_page_load_;
  WindowHook on_window_ready_;
  ExitHook on_exit_;
  std::optional<std::string> page_script_;
  CommandHandler invoke_handler_;
};

}  // namespace hostkit
