#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/app_handle.h"
#include "framework/core/async_runtime.h"
#include "framework/core/generated_context.h"
#include "framework/core/invoke.h"
#include "framework/core/plugin.h"
#include "framework/core/runtime.h"
#include "framework/core/state_store.h"

namespace hostkit {

using MenuEventListener = std::function<void(const AppHandle&, const MenuEvent&)>;
using SetupHook = std::function<std::expected<void, std::string>(const AppHandle&)>;
using PageLoadHook = std::function<void(const Window&, const PageLoadEvent&)>;

class App;

// Collects what the application registers, in order, before it is built.
class AppBuilder {
 public:
  AppBuilder();

  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  // False, and nothing changes, when a value of this type is already managed.
  template <typename T>
  bool manage(T value) {
    return states_->manage(std::make_shared<T>(std::move(value)));
  }
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& on_menu_event(MenuEventListener listener);
  AppBuilder& setup(SetupHook hook);
  // Called for every page load before the plugins' page-load hooks.
  AppBuilder& on_page_load(PageLoadHook hook);
  // Whether web views may open their developer tools when their window's definition does not
  // say (off unless set).
  AppBuilder& devtools(bool enabled);

  // Builds the application on a runtime: the plugins are set up here, in registration order,
  // each with its entry of PluginSettings. Fails with the first plugin's set-up error.
  std::expected<App, std::string> build(GeneratedContext context, std::unique_ptr<Runtime> runtime,
                                        AsyncRuntime::Options run_time = {});

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::shared_ptr<StateStore> states_;
  CommandHandler invoke_handler_;
  std::vector<MenuEventListener> menu_listeners_;
  SetupHook setup_;
  PageLoadHook on_page_load_;
  bool devtools_ = false;
};

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  App(App&&) noexcept = default;
  App& operator=(App&&) noexcept = default;
  ~App();

  AppHandle handle() const { return AppHandle(core_); }
  // Runs the event loop until it ends: on its first pass the windows marked for creation are
  // made, then the setup hook runs. Returns the exit code (0 when the last window closed).
  int run();

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace hostkit
