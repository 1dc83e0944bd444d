/*
 * Carries out requests made on application and window handles by forwarding them to the shared
 * core and its runtime. Operations on windows, menus and the tray are packed into a task for
 * run_on_ui, which runs it at once on the user-interface thread, or else posts it and blocks the
 * caller until the result is back; Window::eval posts without waiting. The tasks capture the
 * core's shared pointer, so the core outlives any task still queued. Events, dialogs, system
 * opening and exit requests go straight to the core or runtime on the calling thread.
 */
#include "framework/core/app_handle.h"

#include <fmt/format.h>

#include <algorithm>

#include "framework/core/app_core.h"

namespace hostkit {

// A default-constructed handle has a null core_, which is dereferenced here unchecked, so valid()
// must hold before this or any other forwarding method is called.
StateStore& AppHandle::states() const {
  return *core_->states;
}

// The list of labels is a snapshot taken on the user-interface thread. The window may close right
// after the match, so a returned Window is an address, not a promise that the window still exists.
std::optional<Window> AppHandle::get_window(std::string_view label) const {
  auto labels = run_on_ui([core = core_] { return core->runtime->window_labels(); });
  if (std::find(labels.begin(), labels.end(), label) == labels.end()) return std::nullopt;
  return Window(*this, std::string(label));
}

std::vector<Window> AppHandle::windows() const {
  auto labels = run_on_ui([core = core_] { return core->runtime->window_labels(); });
  std::vector<Window> out;
  for (auto& label : labels)
    out.emplace_back(*this, std::move(label));
  return out;
}

std::expected<Window, std::string> AppHandle::build_window(WindowDefinition definition) const {
  // The lambda is mutable because the captured definition is moved a second time, into
  // create_window; a const capture could not be moved from.
  return run_on_ui([core = core_, definition = std::move(definition)]() mutable {
    return core->create_window(std::move(definition));
  });
}

std::expected<void, std::string> AppHandle::emit(std::string_view event,
                                                 const nlohmann::ordered_json& payload) const {
  // No target means every web view whose page listens; emit_to passes a label here instead.
  return core_->emit(event, payload, std::nullopt);
}

std::expected<void, std::string> AppHandle::emit_to(std::string_view label, std::string_view event,
                                                    const nlohmann::ordered_json& payload) const {
  return core_->emit(event, payload, label);
}

std::optional<Menu> AppHandle::menu() const {
  // The menu is copied while the lock is held, so the caller can read its copy while the
  // user-interface thread changes the remembered one.
  std::lock_guard lock(core_->menu_mutex);
  return core_->app_menu;
}

Menu AppHandle::default_menu() const {
  // The hostkit:: qualifier is needed: inside this method the plain name finds the member
  // function, which takes no argument.
  return hostkit::default_menu(core_->context.config.product_name);
}

std::expected<void, std::string> AppHandle::set_menu(Menu menu) const {
  // install_app_menu may run on the user-interface thread only, hence the hop.
  return run_on_ui([core = core_, menu = std::move(menu)]() mutable {
    return core->install_app_menu(std::move(menu));
  });
}

namespace {

// Keeps the remembered menu in step with a state change of one of its items.
template <typename Change>
void update_remembered_item(AppCore& core, std::string_view id, Change change) {
  // The mutex is not recursive, so `change` must not call anything that locks it again, such as
  // AppHandle::menu(). With no remembered menu, or no entry with this id, nothing happens.
  std::lock_guard lock(core.menu_mutex);
  if (core.app_menu) {
    if (MenuEntry* entry = core.app_menu->find(id)) change(*entry);
  }
}

}  // namespace

std::expected<void, std::string> AppHandle::set_menu_item_checked(std::string_view id,
                                                                  bool checked) const {
  return run_on_ui([core = core_, id = std::string(id), checked]() {
    // The runtime's menu changes first and the remembered copy follows only on success, so a
    // refused change leaves both as they were remembered. Both steps run in one user-interface
    // task, so no other task on that thread sees them half done.
    auto result = core->runtime->set_menu_item_checked(id, checked);
    if (result) update_remembered_item(*core, id, [&](MenuEntry& e) { e.checked = checked; });
    return result;
  });
}

std::expected<void, std::string> AppHandle::set_menu_item_enabled(std::string_view id,
                                                                  bool enabled) const {
  return run_on_ui([core = core_, id = std::string(id), enabled]() {
    auto result = core->runtime->set_menu_item_enabled(id, enabled);
    // Same order as for the checked state: the remembered entry changes only after the runtime has
    // accepted the new value.
    if (result) update_remembered_item(*core, id, [&](MenuEntry& e) { e.enabled = enabled; });
    return result;
  });
}

std::expected<void, std::string> AppHandle::create_tray(TrayIcon icon) const {
  // The runtime keeps the handlers; they hold the application weakly so that nothing it owns
  // keeps it alive.
  return run_on_ui([core = core_, icon = std::move(icon)]() mutable {
    std::weak_ptr<AppCore> weak = core;
    // The handler is copied, not moved, out of `icon`, because `icon` is still handed to
    // create_tray below. Locking the weak pointer keeps the application alive for the length of
    // the call; an event that comes after its end, or finds an empty handler, is dropped.
    auto on_menu = [weak, handler = icon.on_menu_event](const MenuEvent& event) {
      if (auto app = weak.lock(); app && handler) handler(AppHandle(app), event);
    };
    auto on_icon = [weak, handler = icon.on_icon_event](const TrayIconEvent& event) {
      if (auto app = weak.lock(); app && handler) handler(AppHandle(app), event);
    };
    return core->runtime->create_tray(icon, std::move(on_menu), std::move(on_icon));
  });
}

void AppHandle::pick_folder(FolderDialogOptions options, FolderDialogCallback callback) const {
  // Nothing is returned here, so the choice can reach the caller only through `callback`.
  core_->runtime->pick_folder(std::move(options), std::move(callback));
}

bool AppHandle::show_message_box(const MessageBoxOptions& options) const {
  return core_->runtime->show_message_box(options);
}

void AppHandle::open_message_box(const MessageBoxOptions& options,
                                 MessageBoxCallback answer) const {
  core_->runtime->open_message_box(options, std::move(answer));
}

Task<bool> AppHandle::message_box(MessageBoxOptions options) const {
  // The coroutine may resume after this handle is gone, so it keeps its own reference to the core
  // in its frame. The options are taken by value for the same reason.
  const std::shared_ptr<AppCore> core = core_;
  // Capturing by reference is sound because `core` and `options` live in the coroutine frame,
  // which stays in place while the task is suspended. The box's answer completes `done`, and that
  // value becomes the task's result.
  co_return co_await core->async->wait_for<bool>([&](Completion<bool> done) {
    core->runtime->open_message_box(options, [done](bool yes) { done(yes); });
  });
}

std::expected<void, std::string> AppHandle::open_with_system(
    const std::string& target, const std::optional<std::string>& with) const {
  return core_->runtime->open_with_system(target, with);
}

const GeneratedContext& AppHandle::context() const {
  return core_->context;
}
AsyncRuntime& AppHandle::async_runtime() const {
  // The reference is good only as long as the core lives, so keep a handle alongside it.
  return *core_->async;
}
void AppHandle::post_to_ui(std::move_only_function<void()> task) const {
  core_->runtime->post_to_ui(std::move(task));
}
bool AppHandle::is_ui_thread() const {
  return core_->runtime->is_ui_thread();
}
void AppHandle::exit(int code) const {
  core_->runtime->request_exit(code);
}

// --- Window ------------------------------------------------------------------------------------

namespace {

// Runs a runtime operation on this window's label on the user-interface thread.
template <typename Operation>
auto on_window(const AppHandle& app, const std::string& label, Operation operation) {
  // The return type follows the operation, so one helper serves results that carry nothing, a
  // text, a flag or a geometry. An exception thrown by the operation on the other thread is
  // rethrown to the caller by run_on_ui.
  return app.run_on_ui([core = app.core_ptr(), label, operation = std::move(operation)]() mutable {
    return operation(*core->runtime, label);
  });
}

}  // namespace

std::expected<void, std::string> Window::show() const {
  return on_window(app_, label_, [](Runtime& r, const std::string& l) { return r.show_window(l); });
}
std::expected<void, std::string> Window::hide() const {
  return on_window(app_, label_, [](Runtime& r, const std::string& l) { return r.hide_window(l); });
}
std::expected<void, std::string> Window::unminimize() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.unminimize_window(l); });
}
std::expected<void, std::string> Window::open_devtools() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.open_devtools(l); });
}
std::expected<void, std::string> Window::toggle_devtools() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.toggle_devtools(l); });
}
std::expected<void, std::string> Window::set_focus() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.focus_window(l); });
}
std::expected<void, std::string> Window::start_dragging() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.start_dragging(l); });
}
std::expected<void, std::string> Window::set_title(const std::string& title) const {
  return on_window(app_, label_,
                   [title](Runtime& r, const std::string& l) { return r.set_title(l, title); });
}
std::expected<void, std::string> Window::close() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.close_window(l); });
}
std::expected<void, std::string> Window::navigate(const std::string& url) const {
  return on_window(app_, label_,
                   [url](Runtime& r, const std::string& l) { return r.navigate(l, url); });
}

// A script from a worker is posted without waiting: its outcome is never looked at, and the
// order of scripts posted from one thread is kept.
std::expected<void, std::string> Window::eval(const std::string& script) const {
  // On the user-interface thread the script is evaluated at once and its real result returned. It
  // can therefore run ahead of scripts that workers posted earlier and that are still queued.
  if (app_.is_ui_thread()) return app_.core().runtime->eval_script(label_, script);
  app_.post_to_ui([core = app_.core_ptr(), label = label_, script] {
    (void)core->runtime->eval_script(label, script);
  });
  // Success here means only that the script was posted; a window that is gone by then goes
  // unreported.
  return {};
}

std::expected<std::string, std::string> Window::url() const {
  return on_window(app_, label_, [](Runtime& r, const std::string& l) { return r.current_url(l); });
}
std::expected<void, std::string> Window::hide_menu() const {
  // Hiding and showing are the same runtime call with a different flag.
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.set_menu_visible(l, false); });
}
std::expected<void, std::string> Window::show_menu() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.set_menu_visible(l, true); });
}
std::expected<bool, std::string> Window::is_menu_visible() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.is_menu_visible(l); });
}
std::expected<WindowGeometry, std::string> Window::geometry() const {
  return on_window(app_, label_,
                   [](Runtime& r, const std::string& l) { return r.window_geometry(l); });
}
std::expected<void, std::string> Window::apply_geometry(const WindowGeometry& geometry) const {
  // The geometry is copied into the operation, so the task does not depend on the caller's object.
  return on_window(app_, label_, [geometry](Runtime& r, const std::string& l) {
    return r.apply_window_geometry(l, geometry);
  });
}

}  // namespace hostkit
