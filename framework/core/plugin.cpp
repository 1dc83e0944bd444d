/*
 * Assembles a plugin from separate functions instead of a hand-written subclass. The builder's
 * setters store hooks and return the builder for chaining; build() checks the name and then moves
 * everything into a private Plugin subclass. There, each override calls its hook if one was given
 * and otherwise acts as the base class does.
 */
#include "framework/core/plugin.h"

#include <fmt/format.h>
#include <array>

namespace hostkit {

bool is_reserved_plugin_name(std::string_view name) {
  // The framework's own facilities answer under "plugin:<name>|..."; a plugin of the same name
  // would shadow them.
  static constexpr std::array<std::string_view, 10> reserved = {
      "core", "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};
  for (std::string_view taken : reserved) {
    // The match is exact and case-sensitive.
    if (taken == name) return true;
  }
  // The whole "core:" family is kept back as well: "core:x" is reserved, but "corex" is free.
  return name.starts_with("core:");
}

namespace {

// The fields are public so that build() can fill them directly. A hook that was not set is an
// empty std::function, and calling one throws, hence the test before each call.
class FunctionPlugin final : public Plugin {
 public:
  std::string name_;
  PluginBuilder::SetupHook setup_;
  PluginBuilder::NavigationHook on_navigation_;
  PluginBuilder::PageLoadHook on_page_load_;
  PluginBuilder::WindowHook on_window_ready_;
  PluginBuilder::ExitHook on_exit_;
  std::optional<std::string> page_script_;
  CommandHandler invoke_handler_;

  const std::string& name() const override { return name_; }
  std::expected<void, std::string> setup(const AppHandle& app,
                                         const nlohmann::json& config) override {
    if (!setup_) return {};
    return setup_(app, config);
  }
  std::optional<std::string> page_script() const override { return page_script_; }
  void on_window_ready(const Window& window) override {
    if (on_window_ready_) on_window_ready_(window);
  }
  bool on_navigation(const Window& window, const url::Url& target) override {
    // Without a hook the navigation is allowed; with one, its answer decides.
    return !on_navigation_ || on_navigation_(window, target);
  }
  void on_page_load(const Window& window, const PageLoadEvent& event) override {
    if (on_page_load_) on_page_load_(window, event);
  }
  void on_exit(const AppHandle& app) override {
    if (on_exit_) on_exit_(app);
  }
  // Without a handler this reports false, meaning that the plugin has no such command.
  bool invoke(Invoke& invoke) override { return invoke_handler_ && invoke_handler_(invoke); }
};

}  // namespace

// Setting a hook again replaces the earlier one; hooks do not add up.
PluginBuilder& PluginBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
PluginBuilder& PluginBuilder::on_navigation(NavigationHook hook) {
  on_navigation_ = std::move(hook);
  return *this;
}
PluginBuilder& PluginBuilder::on_page_load(PageLoadHook hook) {
  on_page_load_ = std::move(hook);
  return *this;
}
PluginBuilder& PluginBuilder::on_window_ready(WindowHook hook) {
  on_window_ready_ = std::move(hook);
  return *this;
}
PluginBuilder& PluginBuilder::on_exit(ExitHook hook) {
  on_exit_ = std::move(hook);
  return *this;
}
PluginBuilder& PluginBuilder::page_script(std::string script) {
  page_script_ = std::move(script);
  return *this;
}
PluginBuilder& PluginBuilder::invoke_handler(CommandHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

std::expected<std::unique_ptr<Plugin>, std::string> PluginBuilder::build() {
  // Checked before anything is moved, so a refused build leaves the builder's hooks in place.
  if (is_reserved_plugin_name(name_)) {
    return std::unexpected(fmt::format("plugin name `{}` is reserved", name_));
  }
  auto plugin = std::make_unique<FunctionPlugin>();
  // From here on the builder is emptied, so it is good for one successful build; a second plugin
  // needs a new builder.
  plugin->name_ = std::move(name_);
  plugin->setup_ = std::move(setup_);
  plugin->on_navigation_ = std::move(on_navigation_);
  plugin->on_page_load_ = std::move(on_page_load_);
  plugin->on_window_ready_ = std::move(on_window_ready_);
  plugin->on_exit_ = std::move(on_exit_);
  plugin->page_script_ = std::move(page_script_);
  plugin->invoke_handler_ = std::move(invoke_handler_);
  return plugin;
}

}  // namespace hostkit
