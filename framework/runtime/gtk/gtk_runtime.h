#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/runtime.h"
#include "framework/runtime/common/runtime_base.h"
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
  GtkRuntime();
  ~GtkRuntime() override;
  GtkRuntime(const GtkRuntime&) = delete;
  GtkRuntime& operator=(const GtkRuntime&) = delete;

  int run(RuntimeCallbacks callbacks, std::function<void()> first_pass) override;
  std::string local_origin(bool https) const override;
  std::string protocol_base(std::string_view protocol) const override;
  void set_window_icon(RgbaImage icon) override;
  std::expected<void, std::string> create_window(const WindowDefinition& definition,
                                                 webview::WebViewOptions webview) override;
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

 private:
  void wake_for_exit() override;
  void wake_for_tasks(bool first) override;
  void destroy_native(GtkWindowRecord& record) override;
  void install_menu(GtkWindowRecord& record) override;
  void show_menu_bar(GtkWindowRecord& record, bool visible) override;
  bool change_window_item(GtkWindowRecord& record, const std::string& id,
                          const runtime::MenuItemChange& change) override;
  bool change_tray_item(const std::string& id, const runtime::MenuItemChange& change) override;
  void run_window_item(GtkWindowRecord& record, PredefinedItem item) override;

  base::native::GMainLoopPtr loop_;
  std::vector<std::unique_ptr<GtkTray>> trays_;
  GObjectPtr<GdkPixbuf> window_icon_;
};

}  // namespace hostkit::gtk
