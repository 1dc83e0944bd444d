#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/native/win32_handles.h"
#include "framework/core/runtime.h"
#include "framework/runtime/common/runtime_base.h"
#include "framework/runtime/common/tray_list.h"
#include "framework/runtime/win32/win32_menu.h"
#include "webview/web_context.h"
#include "webview/webview2/hosted_webview.h"

namespace hostkit::win32 {

using base::native::UniqueBitmap;
using base::native::UniqueIcon;
using base::native::UniqueWindow;

class Win32Tray;
class Win32Runtime;

// What the runtime keeps of one window.
struct Win32WindowRecord : runtime::WindowCommon {
  Win32Runtime* runtime = nullptr;
  webview::WebContext context;
  UniqueWindow window;
  BuiltMenu menu;
  bool decorated = true;
  bool fullscreen = false;
  LONG_PTR style_before_fullscreen = 0;
  WINDOWPLACEMENT placement_before_fullscreen{};
  std::optional<webview::webview2::HostedWebView> webview;
};

// The runtime of Windows: the thread that calls run() owns the message loop and every window;
// each top-level window holds its menu bar and one WebView2 web view filling its client area.
// Work from other threads reaches the loop through a message-only window. run() first makes
// sure the WebView2 runtime can be used: without it the user is told so and run() returns
// MISSING_WEBVIEW_RUNTIME_EXIT_CODE without opening anything.
class Win32Runtime final : public runtime::RuntimeBase<Win32WindowRecord> {
 public:
  Win32Runtime();
  ~Win32Runtime() override;
  Win32Runtime(const Win32Runtime&) = delete;
  Win32Runtime& operator=(const Win32Runtime&) = delete;

  // --- the loop: the message loop of the calling thread -------------------------------------
  int run(RuntimeCallbacks callbacks, std::function<void()> first_pass) override;
  // Called by the window procedures, on the loop's thread.
  LRESULT window_message(HWND window, Win32WindowRecord& record, UINT message, WPARAM wparam,
                         LPARAM lparam);
  void task_message();

  // --- windows: a top-level window with its menu bar and a WebView2 web view ----------------
  void set_window_icon(RgbaImage icon) override;
  void set_application_identifier(const std::string& identifier) override;
  std::expected<void, std::string> create_window(const WindowDefinition& definition,
                                                 webview::WebViewOptions webview) override;
  // The top-level window of a label, or null; for tests and platform code on the loop's thread.
  HWND native_window(const std::string& label) const;

  // --- tray: a notification-area icon with its pop-up menu -----------------------------------
  std::expected<void, std::string> create_tray(
      const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
      std::function<void(const TrayIconEvent&)> on_icon) override;
  // A tray icon has no title beside it on Windows: a title is refused with a text that says so.
  std::expected<void, std::string> update_tray(const std::string& id,
                                               const TrayChange& change) override;
  std::expected<void, std::string> remove_tray(const std::string& id) override;
  // The hidden window that receives a tray icon's notifications, or null.
  HWND tray_window(const std::string& tray_id) const;
  // The pop-up menu of a tray icon, or null.
  HMENU tray_menu(const std::string& tray_id) const;

  // --- dialogs and the system handler --------------------------------------------------------
  void pick_folder(FolderDialogOptions options, FolderDialogCallback callback) override;
  bool show_message_box(const MessageBoxOptions& options) override;
  void open_message_box(const MessageBoxOptions& options, MessageBoxCallback answer) override;
  std::expected<void, std::string> open_with_system(
      const std::string& target, const std::optional<std::string>& with) override;

  // --- displays and the pointer ------------------------------------------------------------
  std::vector<MonitorInfo> monitors() const override;
  std::optional<MonitorInfo> primary_monitor() const override;
  std::expected<ScreenPoint, std::string> cursor_position() const override;

 private:
  void on_menu_command(const std::string& label, UINT number);
  void set_fullscreen(Win32WindowRecord& record, bool fullscreen);
  void post_to_message_window(UINT message);

  mutable std::mutex message_window_mutex_;
  HWND message_window_ = nullptr;  // owned by messages_ below; read by posting threads
  UniqueWindow messages_;

  UniqueIcon window_icon_;  // shared by every window, so it outlives them
  std::string identifier_;  // names the web views' default data folder
  runtime::TrayList<Win32Tray> trays_;
  UINT last_tray_number_ = 0;  // tells the program's icons apart; never reused

  // The Win32 calls behind the shared runtime.
  void wake_for_exit() override;
  void wake_for_tasks(bool first) override;
  void show(Win32WindowRecord& record) override;
  void hide(Win32WindowRecord& record) override;
  void unminimize(Win32WindowRecord& record) override;
  void focus(Win32WindowRecord& record) override;
  void retitle(Win32WindowRecord& record, const std::string& title) override;
  void place(Win32WindowRecord& record, const WindowGeometry& geometry) override;
  std::expected<void, std::string> drag(Win32WindowRecord& record) override;
  std::expected<void, std::string> load(Win32WindowRecord& record, const std::string& url) override;
  std::expected<void, std::string> run_script(Win32WindowRecord& record,
                                              const std::string& script) override;
  WindowGeometry geometry_of(const Win32WindowRecord& record) const override;
  std::expected<std::string, std::string> page_url(Win32WindowRecord& record) const override;
  std::expected<void, std::string> show_devtools(Win32WindowRecord& record, bool toggle) override;
  WindowTraits traits_of(const Win32WindowRecord& record) const override;
  std::optional<MonitorInfo> monitor_of(const Win32WindowRecord& record) const override;
  void destroy_native(Win32WindowRecord& record) override;
  void install_menu(Win32WindowRecord& record) override;
  void show_menu_bar(Win32WindowRecord& record, bool visible) override;
  bool change_window_item(Win32WindowRecord& record, const std::string& id,
                          const runtime::MenuItemChange& change) override;
  bool change_tray_item(const std::string& id, const runtime::MenuItemChange& change) override;
  void run_window_item(Win32WindowRecord& record, PredefinedItem item) override;
  // The menu is tracked from a task of the loop, after the page's call has been answered: its
  // loop is modal and must not run inside the web engine's callback.
  std::expected<void, std::string> show_popup(
      Win32WindowRecord& record, const Menu& menu, std::optional<MenuPosition> at,
      std::function<void(const MenuEvent&)> on_chosen) override;
  void track_popup(const std::string& label, const Menu& menu, std::optional<MenuPosition> at,
                   const std::function<void(const MenuEvent&)>& on_chosen);
};

}  // namespace hostkit::win32
