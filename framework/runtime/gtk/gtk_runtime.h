#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/runtime.h"
#include "framework/runtime/gtk/gtk_menu_builder.h"
#include "framework/runtime/gtk/gtk_tray.h"
#include "webview/webkitgtk/gobject_ptr.h"
#include "webview/webkitgtk/webkit_host.h"

namespace hostkit::gtk {

// The runtime of Linux desktops: the GTK main loop is the user-interface thread; each window
// is a GTK window holding its menu bar and one WebKitGTK web view.
class GtkRuntime final : public Runtime {
 public:
  GtkRuntime();
  ~GtkRuntime() override;
  GtkRuntime(const GtkRuntime&) = delete;
  GtkRuntime& operator=(const GtkRuntime&) = delete;

  int run(RuntimeCallbacks callbacks, std::function<void()> first_pass) override;
  void request_exit(int code) override;
  void post_to_ui(std::move_only_function<void()> task) override;
  bool is_ui_thread() const override;
  std::string local_origin(bool https) const override;
  std::string protocol_base(std::string_view protocol) const override;
  void set_window_icon(RgbaImage icon) override;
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

  // The GTK window of a label, or null; for tests and platform code on the main thread.
  GtkWindow* native_window(const std::string& label) const;
  // Chooses a menu item of a window's menu bar as the user would; false when there is none.
  bool activate_menu_item(const std::string& label, const std::string& id);
  // Whether the tray with this id has registered its indicator with the desktop.
  bool tray_shown(const std::string& id) const;

  // How long the work that waits for the first page (the trays' indicators) waits at most when
  // no page finishes loading.
  static constexpr guint DEFERRED_WORK_LIMIT_MS = 5000;

  struct WindowRecord;

 private:
  WindowRecord* find(const std::string& label) const;
  std::expected<void, std::string> missing(const std::string& label) const;
  void install_menu(WindowRecord& record);
  void user_closes(const std::string& label);
  void destroy_window(const std::string& label);
  void on_menu_item(const std::string& label, const std::string& id, std::optional<bool> checked);
  void on_predefined(const std::string& label, PredefinedItem item);
  void drain_tasks();
  // The first page has finished loading (or the limit passed): what waited for it runs on a
  // low-priority idle turn, after the page's own pending work.
  void release_deferred_work();
  void run_deferred_work();

  mutable std::mutex mutex_;  // guards the task queue, the exit code and the labels
  std::deque<std::move_only_function<void()>> tasks_;
  guint drain_source_ = 0;
  std::optional<int> exit_code_;
  bool loop_ended_ = false;
  std::thread::id ui_thread_;
  GMainLoop* loop_ = nullptr;

  RuntimeCallbacks callbacks_;
  std::map<std::string, std::unique_ptr<WindowRecord>> windows_;
  std::optional<Menu> app_menu_;
  std::vector<std::unique_ptr<GtkTray>> trays_;
  bool deferred_released_ = false;
  bool deferred_done_ = false;
  guint deferred_timer_ = 0;
  guint deferred_idle_ = 0;
  webview::webkitgtk::GObjectPtr<GdkPixbuf> window_icon_;
};

}  // namespace hostkit::gtk
