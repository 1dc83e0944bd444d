#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/runtime.h"
#include "framework/runtime/common/runtime_base.h"
#include "framework/runtime/common/tray_list.h"

namespace hostkit::headless {

// What the headless runtime keeps of one window and its web view.
struct WindowRecord : runtime::WindowCommon {
  webview::WebViewOptions options;
  std::string url;
  std::string title;
  std::vector<std::string> scripts;      // evaluated scripts, in order
  std::vector<std::string> navigations;  // addresses the core navigated to
  WindowGeometry geometry;
  int drag_requests = 0;
  bool devtools_open = false;
  // A copy of the icon the window was given, none for the system's.
  std::optional<OwnedRgbaImage> icon;
};

struct TrayRecord {
  TrayIcon icon;
  std::optional<std::string> title;
  bool visible = true;
  bool menu_on_left_click = true;
  std::function<void(const MenuEvent&)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;

  const std::string& id() const { return icon.id; }
  std::expected<void, std::string> update(const TrayChange& change);
};

// A runtime without a screen: windows, web views, menus, tray and dialogs are records in
// memory. The event loop runs on the thread that calls run(); the test drives pages, menus
// and dialogs from its own thread through the methods below, each of which is carried out on
// the loop's thread and waited for. Page calls go through the web view's real handlers, so the
// real protocol, gate and dispatcher serve them.
class HeadlessRuntime final : public runtime::RuntimeBase<WindowRecord> {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout DEFAULT_TIMEOUT{5000};

  HeadlessRuntime();

  // --- Runtime ----------------------------------------------------------------------------
  int run(RuntimeCallbacks callbacks, std::function<void()> first_pass) override;
  void set_window_icon(RgbaImage icon) override;
  std::expected<void, std::string> create_window(const WindowDefinition& definition,
                                                 webview::WebViewOptions webview) override;
  std::expected<void, std::string> create_tray(
      const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
      std::function<void(const TrayIconEvent&)> on_icon) override;
  std::expected<void, std::string> update_tray(const std::string& id,
                                               const TrayChange& change) override;
  std::expected<void, std::string> remove_tray(const std::string& id) override;
  void pick_folder(FolderDialogOptions options, FolderDialogCallback callback) override;
  bool show_message_box(const MessageBoxOptions& options) override;
  // The answerer runs on a thread of the box's own, as a native box's loop would.
  void open_message_box(const MessageBoxOptions& options, MessageBoxCallback answer) override;
  std::expected<void, std::string> open_with_system(
      const std::string& target, const std::optional<std::string>& with) override;
  std::vector<MonitorInfo> monitors() const override;
  std::optional<MonitorInfo> primary_monitor() const override;
  std::expected<ScreenPoint, std::string> cursor_position() const override;

  // --- driven by the test (any thread but the loop's) ---------------------------------------
  // Blocks until the loop has finished its first pass (windows created, setup hook run).
  bool wait_until_started(Timeout timeout = DEFAULT_TIMEOUT);
  // A page load of the web view: Started then Finished with this address.
  void load_page(const std::string& label, const std::string& url);
  void load_phase(const std::string& label, webview::LoadPhase phase, const std::string& url);
  // Asks the web view's navigation handler; true when the navigation may go on.
  bool request_navigation(const std::string& label, const std::string& url);
  // window.ipc.postMessage(text) from the web view's current page.
  void post_page_message(const std::string& label, const std::string& text);
  // A request to one of the web view's local protocols ("ipc", "hostkit"); waits for the
  // answer. None when the protocol is not served or no answer came in time.
  std::optional<webview::HttpResponse> protocol_request(const std::string& label,
                                                        const std::string& protocol,
                                                        webview::HttpRequest request,
                                                        Timeout timeout = DEFAULT_TIMEOUT);
  // The user closes a window.
  void user_closes_window(const std::string& label);
  // Chooses an item of the window's menu; a check item changes its state as it would.
  void choose_menu_item(const std::string& label, const std::string& id);
  // Chooses an item of the context menu shown last; false when none is open or it has no
  // such item. Choosing closes the menu.
  bool choose_popup_item(const std::string& id);
  void choose_tray_item(const std::string& tray_id, const std::string& item_id);
  void tray_icon_event(const std::string& tray_id, const TrayIconEvent& event);

  // How dialogs are answered; without an answerer a folder dialog is cancelled and a message
  // box answered No.
  void answer_folder_dialogs(
      std::function<std::optional<FileLocation>(const FolderDialogOptions&)> answerer);
  void answer_message_boxes(std::function<bool(const MessageBoxOptions&)> answerer);
  // With an error text, the system handler refuses every later target with it (the target is
  // still recorded as handed over); none accepts them again.
  void refuse_system_opens(std::optional<std::string> error);
  // With an error text, every later window creation fails with it; none lets them succeed.
  void refuse_window_creation(std::optional<std::string> error);
  // The desktop: its displays (the first is the primary one; none by default is one display
  // "headless" of 1920 x 1080 with a 40-pixel panel at the bottom), the pointer and the
  // system's theme.
  void set_monitors(std::vector<MonitorInfo> monitors);
  void set_cursor_position(ScreenPoint point);
  void set_system_theme(Theme theme);

  // --- what happened ---------------------------------------------------------------------
  std::optional<WindowRecord> window(const std::string& label) const;
  std::vector<std::string> scripts(const std::string& label) const;
  // Waits until the web view has evaluated a script that satisfies the predicate.
  bool wait_for_script(const std::string& label,
                       const std::function<bool(const std::string&)>& predicate,
                       Timeout timeout = DEFAULT_TIMEOUT) const;
  using RuntimeBase::app_menu;
  std::vector<TrayRecord> trays() const;
  struct PopupRecord {
    std::string window_label;
    Menu menu;
    std::optional<MenuPosition> at;
  };
  // The context menus shown, in order.
  std::vector<PopupRecord> popups() const;
  std::vector<std::string> opened_targets() const;
  std::vector<MessageBoxOptions> message_boxes() const;
  std::vector<FolderDialogOptions> folder_dialogs() const;
  // Runs a task on the loop's thread and waits for it (all earlier tasks have run then).
  void sync();

 private:
  // The records behind the shared runtime.
  void show(WindowRecord& record) override;
  void hide(WindowRecord& record) override;
  void unminimize(WindowRecord& record) override;
  void focus(WindowRecord& record) override;
  void retitle(WindowRecord& record, const std::string& title) override;
  void place(WindowRecord& record, const WindowGeometry& geometry) override;
  std::expected<void, std::string> drag(WindowRecord& record) override;
  std::expected<void, std::string> load(WindowRecord& record, const std::string& url) override;
  std::expected<void, std::string> run_script(WindowRecord& record,
                                              const std::string& script) override;
  WindowGeometry geometry_of(const WindowRecord& record) const override;
  std::expected<std::string, std::string> page_url(WindowRecord& record) const override;
  std::expected<void, std::string> show_devtools(WindowRecord& record, bool toggle) override;
  WindowTraits traits_of(const WindowRecord& record) const override;
  std::optional<MonitorInfo> monitor_of(const WindowRecord& record) const override;
  void wake_for_exit() override {}
  void wake_for_tasks(bool /*first*/) override {}
  void destroy_native(WindowRecord& /*record*/) override {}
  void install_menu(WindowRecord& /*record*/) override {}
  void show_menu_bar(WindowRecord& /*record*/, bool /*visible*/) override {}
  bool change_window_item(WindowRecord& /*record*/, const std::string& /*id*/,
                          const runtime::MenuItemChange& /*change*/) override {
    return false;  // windows show the application menu's model
  }
  bool change_tray_item(const std::string& id, const runtime::MenuItemChange& change) override;
  void run_window_item(WindowRecord& /*record*/, PredefinedItem /*item*/) override {}
  std::expected<void, std::string> show_popup(
      WindowRecord& record, const Menu& menu, std::optional<MenuPosition> at,
      std::function<void(const MenuEvent&)> on_chosen) override;

  template <typename F>
  auto on_loop(F task) -> std::invoke_result_t<F>;

  // The table's lock guards every record below as well; `changed_` tells of any change.
  std::mutex& mutex_ = windows_mutex();
  mutable std::condition_variable changed_;
  bool started_ = false;

  std::optional<RgbaImage> window_icon_;
  runtime::TrayList<TrayRecord> trays_;
  std::vector<PopupRecord> popups_;
  std::function<void(const MenuEvent&)> open_popup_;  // the handler of the menu still open
  std::vector<std::string> opened_targets_;
  std::vector<MessageBoxOptions> message_boxes_;
  std::vector<FolderDialogOptions> folder_dialogs_;
  std::function<std::optional<FileLocation>(const FolderDialogOptions&)> folder_answerer_;
  std::function<bool(const MessageBoxOptions&)> message_answerer_;
  std::optional<std::string> open_refusal_;
  std::optional<std::string> creation_refusal_;
  std::vector<MonitorInfo> monitors_;
  ScreenPoint cursor_;
  Theme system_theme_ = Theme::Light;
};

template <typename F>
auto HeadlessRuntime::on_loop(F task) -> std::invoke_result_t<F> {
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

}  // namespace hostkit::headless
