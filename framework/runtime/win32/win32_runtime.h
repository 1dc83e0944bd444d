#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/runtime.h"
#include "framework/runtime/win32/win32_handles.h"
#include "framework/runtime/win32/win32_menu.h"

namespace hostkit::win32 {

class Win32Tray;

// The runtime of Windows: the thread that calls run() owns the message loop and every window;
// each top-level window holds its menu bar and one WebView2 web view filling its client area.
// Work from other threads reaches the loop through a message-only window. run() first makes
// sure the WebView2 runtime can be used: without it the user is told so and run() returns
// MISSING_WEBVIEW_RUNTIME_EXIT_CODE without opening anything.
class Win32Runtime final : public Runtime {
 public:
  Win32Runtime();
  ~Win32Runtime() override;
  Win32Runtime(const Win32Runtime&) = delete;
  Win32Runtime& operator=(const Win32Runtime&) = delete;

  int run(RuntimeCallbacks callbacks, std::function<void()> first_pass) override;
  void request_exit(int code) override;
  void post_to_ui(std::move_only_function<void()> task) override;
  bool is_ui_thread() const override;
  std::string local_origin(bool https) const override;
  std::string protocol_base(std::string_view protocol) const override;
  void set_window_icon(RgbaImage icon) override;
  void set_application_identifier(const std::string& identifier) override;
  std::expected<void, std::string> create_window(const WindowDefinition& definition,
                                                 webview::WebViewOptions webview) override;
  std::expected<void, std::string> close_window(const std::string& label) override;
  std::vector<std::string> window_labels() const override;
  std::expected<void, std::string> show_window(const std::string& label) override;
  std::expected<void, std::string> hide_window(const std::string& label) override;
  std::expected<void, std::string> unminimize_window(const std::string& label) override;
  std::expected<void, std::string> focus_window(const std::string& label) override;
  std::expected<void, std::string> start_dragging(const std::string& label) override;
  std::expected<void, std::string> set_title(const std::string& label,
                                             const std::string& title) override;
  std::expected<WindowGeometry, std::string> window_geometry(
      const std::string& label) const override;
  std::expected<void, std::string> apply_window_geometry(const std::string& label,
                                                         const WindowGeometry& geometry) override;
  std::expected<void, std::string> navigate(const std::string& label,
                                            const std::string& url) override;
  std::expected<void, std::string> eval_script(const std::string& label,
                                               const std::string& script) override;
  std::expected<std::string, std::string> current_url(const std::string& label) const override;
  std::expected<void, std::string> set_app_menu(const Menu& menu) override;
  std::expected<void, std::string> set_menu_visible(const std::string& label,
                                                    bool visible) override;
  std::expected<bool, std::string> is_menu_visible(const std::string& label) const override;
  std::expected<void, std::string> set_menu_item_checked(const std::string& id,
                                                         bool checked) override;
  std::expected<void, std::string> set_menu_item_enabled(const std::string& id,
                                                         bool enabled) override;
  std::expected<void, std::string> create_tray(
      const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
      std::function<void(const TrayIconEvent&)> on_icon) override;
  void pick_folder(FolderDialogOptions options, FolderDialogCallback callback) override;
  bool show_message_box(const MessageBoxOptions& options) override;
  std::expected<void, std::string> open_with_system(
      const std::string& target, const std::optional<std::string>& with) override;

  // The top-level window of a label, or null; for tests and platform code on the loop's thread.
  HWND native_window(const std::string& label) const;
  // The hidden window that receives a tray icon's notifications, or null.
  HWND tray_window(const std::string& tray_id) const;
  // The pop-up menu of a tray icon, or null.
  HMENU tray_menu(const std::string& tray_id) const;

  struct WindowRecord;

  // Called by the window procedure, on the loop's thread.
  LRESULT window_message(HWND window, WindowRecord& record, UINT message, WPARAM wparam,
                         LPARAM lparam);
  void run_queued_tasks();

 private:
  WindowRecord* find(const std::string& label) const;
  std::expected<void, std::string> missing(const std::string& label) const;
  void install_menu(WindowRecord& record);
  void on_menu_command(const std::string& label, UINT number);
  void on_predefined(const std::string& label, PredefinedItem item);
  void destroy_window(const std::string& label);
  void set_fullscreen(WindowRecord& record, bool fullscreen);
  // Drops the queued tasks and runs the exit hooks while the windows still exist; only the
  // first call does anything.
  void finish_loop();

  mutable std::mutex mutex_;  // guards the task queue, the exit code, the loop's state, labels
  std::deque<std::move_only_function<void()>> tasks_;
  std::optional<int> exit_code_;
  bool loop_ended_ = false;
  std::thread::id ui_thread_;
  HWND message_window_ = nullptr;  // owned by messages_ below; read by posting threads
  UniqueWindow messages_;

  RuntimeCallbacks callbacks_;
  UniqueIcon window_icon_;  // shared by every window, so it outlives them
  std::string identifier_;  // names the web views' default data folder
  std::map<std::string, std::unique_ptr<WindowRecord>> windows_;
  std::optional<Menu> app_menu_;
  std::vector<std::unique_ptr<Win32Tray>> trays_;
};

}  // namespace hostkit::win32
