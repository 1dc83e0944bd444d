/*
 * Gathers an application's registrations, builds the shared core from them and runs the event loop
 * on it. The builder's setters store their argument and return the builder, and build moves what
 * was stored into a new AppCore before it sets the plugins up. The state store is shared with the
 * core instead of moved. App::run then ties the runtime's events to that core, and destroying the
 * App releases it.
 */
#include "framework/core/app.h"

#include "framework/core/app_core.h"

namespace hostkit {

AppBuilder::AppBuilder() : states_(std::make_shared<StateStore>()) {}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  // A null plugin is dropped here because the core's loops call through each entry without a
  // check.
  if (plugin) plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  // One handler is kept, so a later call replaces an earlier one, whereas menu listeners add up.
  invoke_handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventListener listener) {
  menu_listeners_.push_back(std::move(listener));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_page_load(PageLoadHook hook) {
  on_page_load_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::devtools(bool enabled) {
  devtools_ = enabled;
  return *this;
}

std::expected<App, std::string> AppBuilder::build(GeneratedContext context,
                                                  std::unique_ptr<Runtime> runtime,
                                                  AsyncRuntime::Options run_time) {
  if (!runtime) return std::unexpected("no runtime to build the application on");
  auto core = std::make_shared<AppCore>(std::move(context), std::move(runtime), std::move(run_time),
                                        states_);
  core->plugins = std::move(plugins_);
  core->command_handler = std::move(invoke_handler_);
  core->menu_listeners = std::move(menu_listeners_);
  core->setup_hook = std::move(setup_);
  core->page_load_hook = std::move(on_page_load_);
  core->devtools = devtools_;
  if (auto ready = core->setup_plugins(); !ready) {
    // No App exists yet whose destructor would release the core, so the plugins already set up are
    // let go here.
    core->release();
    return std::unexpected(std::move(ready.error()));
  }
  return App(std::move(core));
}

App::~App() {
  // The pointer is null in an App that has been moved from.
  if (core_) core_->release();
}

int App::run() {
  // The callbacks go to a runtime that the core itself holds; a strong pointer in them would keep
  // the core alive for as long as the runtime kept them.
  std::weak_ptr<AppCore> weak = core_;
  RuntimeCallbacks callbacks;
  callbacks.on_window_closing = [weak](const std::string& label) {
    if (auto core = weak.lock()) core->on_window_closing(label);
  };
  callbacks.on_window_closed = [weak](const std::string& label) {
    if (auto core = weak.lock()) core->on_window_closed(label);
  };
  callbacks.on_menu_event = [weak](const std::string&, const MenuEvent& event) {
    if (auto core = weak.lock()) core->on_menu_event(event);
  };
  callbacks.on_exit = [weak] {
    if (auto core = weak.lock()) core->on_exit();
  };
  return core_->runtime->run(std::move(callbacks), [weak] {
    if (auto core = weak.lock()) core->first_pass();
  });
}

}  // namespace hostkit
