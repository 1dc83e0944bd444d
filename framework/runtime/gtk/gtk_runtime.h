#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/runtime.h"
#include "framework/runtime/common/runtime_base.h"
#include "framework/runtime/common/tray_list.h"
#include "framework/runtime/gtk/gtk_menu_builder.h"
#include "framework/runtime/gtk/gtk_tray.h"
#include "framework/runtime/gtk/gtk_widget_ptr.h"
#include "webview/webkitgtk/webkit_host.h"

namespace hostkit::gtk {

class GtkRuntime;

// What the runtime keeps of one window.
struct GtkWindowRecord : runtime::WindowCommon {
  GtkRuntime* runtime = nullptr;
  // The window holds the box, the box the menu bar and the web view's widget; the web view and
  // the bar go before the window.
  WidgetPtr window;
  GtkWidget* box = nullptr;
  WidgetPtr menu_bar;
  GObjectPtr<GtkAccelGroup> accelerators;
  BuiltMenu menu;
  GdkWindowState state{};
  std::unique_ptr<webview::webkitgtk::WebKitHost> webview;
  std::vector<gulong> signals;
};

// The runtime of Linux desktops: the GTK main loop is the user-interface thread; each window
// is a GTK window holding its menu bar and one WebKitGTK web view.
class GtkRuntime final : public runtime::RuntimeBase<GtkWindowRecord> {
 public:
  // `deferred_work_limit`: how long the work that waits for the first page (the trays'
  // indicators) waits at most when no page finishes loading.
  explicit GtkRuntime(
      std::chrono::milliseconds deferred_work_limit = std::chrono::milliseconds(5000));
  ~GtkRuntime() override;
  GtkRuntime(const GtkRuntime&) = delete;
  GtkRuntime& operator=(const GtkRuntime&) = delete;

  // --- the loop: the GTK main loop on the calling thread -----------------------------------
  int run(RuntimeCallbacks callbacks, std::function<void()> first_pass) override;

  // --- windows: a GTK window with its menu bar and a WebKitGTK web view ----------------------
  void set_window_icon(RgbaImage icon) override;
  std::expected<void, std::string> create_window(const WindowDefinition& definition,
                                                 webview::WebViewOptions webview) override;
  // The GTK window of a label, or null; for tests and platform code on the main thread.
  GtkWindow* native_window(const std::string& label) const;
  // Whether the developer tools of a window's web view are open; for tests.
  bool devtools_shown(const std::string& label) const;
  // Chooses a menu item of a window's menu bar as the user would; false when there is none.
  bool activate_menu_item(const std::string& label, const std::string& id);
  // The context menu shown last, while it is open (null otherwise); for tests.
  GtkMenu* open_popup() const;
  // Chooses an item of the open context menu as the user would; false when there is none.
  bool activate_popup_item(const std::string& id);

  // --- tray: a status-notifier icon with its menu ------------------------------------------
  // The indicator waits for the first page: it is registered once a page has finished
  // loading, or after the deferred-work limit without one.
  std::expected<void, std::string> create_tray(
      const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
      std::function<void(const TrayIconEvent&)> on_icon) override;
  // The status-notifier protocol opens the menu on every click: a menu kept from the left
  // click is refused with a text that says so.
  std::expected<void, std::string> update_tray(const std::string& id,
                                               const TrayChange& change) override;
  std::expected<void, std::string> remove_tray(const std::string& id) override;
  // Whether a tray with this id exists; for tests.
  bool tray_exists(const std::string& id) const;
  // Whether the tray with this id has registered its indicator with the desktop.
  bool tray_shown(const std::string& id) const;

  // --- dialogs and the system handler --------------------------------------------------------
  void pick_folder(FolderDialogOptions options, FolderDialogCallback callback) override;
  bool show_message_box(const MessageBoxOptions& options) override;
  void open_message_box(const MessageBoxOptions& options, MessageBoxCallback answer) override;
  std::expected<void, std::string> open_with_system(
      const std::string& target, const std::optional<std::string>& with) override;

  // --- displays and the pointer, from GDK ------------------------------------------------------
  std::vector<MonitorInfo> monitors() const override;
  std::optional<MonitorInfo> primary_monitor() const override;
  std::expected<ScreenPoint, std::string> cursor_position() const override;

 private:
  base::native::GMainLoopPtr loop_;
  runtime::TrayList<GtkTray> trays_;
  // The context menu shown last: kept until the next one, as its items report after it hides.
  struct Popup {
    BuiltMenu built;
    WidgetPtr menu;
    std::function<void(const MenuEvent&)> on_chosen;
  };
  std::unique_ptr<Popup> popup_;
  GObjectPtr<GdkPixbuf> window_icon_;
  // Work the first page does not need (the trays' indicators): released by the first finished
  // load or the limit's timer, then run on a low-priority idle turn after the page's own work.
  std::chrono::milliseconds deferred_work_limit_;
  bool deferred_released_ = false;
  bool deferred_done_ = false;
  void release_deferred_work();
  void run_deferred_work();

  // The GTK calls behind the shared runtime.
  void wake_for_exit() override;
  void wake_for_tasks(bool first) override;
  void show(GtkWindowRecord& record) override;
  void hide(GtkWindowRecord& record) override;
  void unminimize(GtkWindowRecord& record) override;
  void focus(GtkWindowRecord& record) override;
  void retitle(GtkWindowRecord& record, const std::string& title) override;
  void place(GtkWindowRecord& record, const WindowGeometry& geometry) override;
  std::expected<void, std::string> drag(GtkWindowRecord& record) override;
  std::expected<void, std::string> load(GtkWindowRecord& record, const std::string& url) override;
  std::expected<void, std::string> run_script(GtkWindowRecord& record,
                                              const std::string& script) override;
  WindowGeometry geometry_of(const GtkWindowRecord& record) const override;
  std::expected<std::string, std::string> page_url(GtkWindowRecord& record) const override;
  std::expected<void, std::string> show_devtools(GtkWindowRecord& record, bool toggle) override;
  WindowTraits traits_of(const GtkWindowRecord& record) const override;
  std::optional<MonitorInfo> monitor_of(const GtkWindowRecord& record) const override;
  void destroy_native(GtkWindowRecord& record) override;
  void install_menu(GtkWindowRecord& record) override;
  void show_menu_bar(GtkWindowRecord& record, bool visible) override;
  bool change_window_item(GtkWindowRecord& record, const std::string& id,
                          const runtime::MenuItemChange& change) override;
  bool change_tray_item(const std::string& id, const runtime::MenuItemChange& change) override;
  void run_window_item(GtkWindowRecord& record, PredefinedItem item) override;
  std::expected<void, std::string> show_popup(
      GtkWindowRecord& record, const Menu& menu, std::optional<MenuPosition> at,
      std::function<void(const MenuEvent&)> on_chosen) override;
};

}  // namespace hostkit::gtk
