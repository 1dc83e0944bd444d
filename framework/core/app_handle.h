#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/async_runtime.h"
#include "framework/core/dialogs.h"
#include "framework/core/generated_context.h"
#include "framework/core/menu.h"
#include "framework/core/runtime.h"
#include "framework/core/state_store.h"
#include "framework/core/tray.h"
#include "framework/core/window_definition.h"

namespace hostkit {

class AppCore;  // the application's shared inside (app_core.h)
class Window;

// The application seen from anywhere: cheap to copy, usable from any thread. Whatever it asks
// of a window, a page, a menu or the tray runs on the user-interface thread; a call made on
// another thread is posted there and waits for the answer.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // --- managed state ----------------------------------------------------------------------
  // False when a value of this type is already managed; the earlier one stays.
  template <typename T>
  bool manage(T value) const {
    return states().manage(std::make_shared<T>(std::move(value)));
  }
  template <typename T>
  bool manage_shared(std::shared_ptr<T> value) const {
    return states().manage(std::move(value));
  }
  // A type that was never managed is a fatal error.
  template <typename T>
  T& state() const {
    return states().get<T>();
  }
  template <typename T>
  T* try_state() const {
    return states().try_get<T>();
  }

  // --- windows ----------------------------------------------------------------------------
  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;
  // Creates a window and its web view; from a worker the creation is posted to the
  // user-interface thread and awaited.
  std::expected<Window, std::string> build_window(WindowDefinition definition) const;

  // --- events -----------------------------------------------------------------------------
  // To every web view whose page listens to the event.
  std::expected<void, std::string> emit(std::string_view event,
                                        const nlohmann::ordered_json& payload) const;
  // To the listeners of the web view with this label only.
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const nlohmann::ordered_json& payload) const;

  // --- menus, tray, dialogs, system handler ------------------------------------------------
  std::optional<Menu> menu() const;
  Menu default_menu() const;
  std::expected<void, std::string> set_menu(Menu menu) const;
  std::expected<void, std::string> set_menu_item_checked(std::string_view id, bool checked) const;
  std::expected<void, std::string> set_menu_item_enabled(std::string_view id, bool enabled) const;
  std::expected<void, std::string> create_tray(TrayIcon icon) const;
  void pick_folder(FolderDialogOptions options, FolderDialogCallback callback) const;
  // Blocks the calling thread until the box is closed; never call it on the UI thread.
  bool show_message_box(const MessageBoxOptions& options) const;
  // Shows the box and returns at once; `answer` gets the choice when the box is closed.
  void open_message_box(const MessageBoxOptions& options, MessageBoxCallback answer) const;
  // Shows the box; the task waits for the choice without holding a worker.
  Task<bool> message_box(MessageBoxOptions options) const;
  std::expected<void, std::string> open_with_system(const std::string& target,
                                                    const std::optional<std::string>& with) const;

  // --- application ------------------------------------------------------------------------
  const GeneratedContext& context() const;
  const ManifestConfiguration& config() const { return context().config; }
  const PackageInformation& package_info() const { return context().package_info; }
  AsyncRuntime& async_runtime() const;
  void post_to_ui(std::move_only_function<void()> task) const;
  bool is_ui_thread() const;
  // Ends the event loop with this exit code.
  void exit(int code) const;

  // Runs `task` on the user-interface thread and returns its result: at once on that thread,
  // else posted and awaited.
  template <typename F>
  auto run_on_ui(F task) const -> std::invoke_result_t<F>;

  bool valid() const { return core_ != nullptr; }
  AppCore& core() const { return *core_; }
  const std::shared_ptr<AppCore>& core_ptr() const { return core_; }

 private:
  StateStore& states() const;
  std::shared_ptr<AppCore> core_;
};

// A window and its single web view, addressed by label. Operations answer an error text when
// the window is gone or the runtime refuses.
class Window {
 public:
  Window(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  const AppHandle& app_handle() const { return app_; }

  std::expected<void, std::string> show() const;
  std::expected<void, std::string> hide() const;
  std::expected<void, std::string> unminimize() const;
  std::expected<void, std::string> set_focus() const;
  std::expected<void, std::string> start_dragging() const;
  std::expected<void, std::string> set_title(const std::string& title) const;
  std::expected<void, std::string> close() const;
  std::expected<void, std::string> navigate(const std::string& url) const;
  std::expected<void, std::string> eval(const std::string& script) const;
  std::expected<std::string, std::string> url() const;
  std::expected<void, std::string> hide_menu() const;
  std::expected<void, std::string> show_menu() const;
  std::expected<bool, std::string> is_menu_visible() const;
  std::expected<WindowGeometry, std::string> geometry() const;
  std::expected<void, std::string> apply_geometry(const WindowGeometry& geometry) const;
  // The web view's developer tools; an error when the window was made without them.
  std::expected<void, std::string> open_devtools() const;
  std::expected<void, std::string> toggle_devtools() const;

 private:
  AppHandle app_;
  std::string label_;
};

template <typename F>
auto AppHandle::run_on_ui(F task) const -> std::invoke_result_t<F> {
  using T = std::invoke_result_t<F>;
  if (is_ui_thread()) return task();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_ui([promise, task = std::move(task)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        task();
        promise->set_value();
      } else {
        promise->set_value(task());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future.get();
}

}  // namespace hostkit
