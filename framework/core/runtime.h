#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/dialogs.h"
#include "framework/core/menu.h"
#include "framework/core/rgba_image.h"
#include "framework/core/tray.h"
#include "framework/core/window_definition.h"
#include "webview/webview_options.h"

namespace hostkit {

// Geometry and flags of a window, as the window-state plugin saves and restores them.
// Positions and sizes are physical pixels of the outer (position) and inner (size) frame.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool minimized = false;
  bool focused = false;
};

// What a window is besides its geometry, as its platform reports it now.
struct WindowTraits {
  std::string title;
  // The window's own theme when it was given one, else the system's.
  Theme theme = Theme::Light;
  // Physical pixels per logical pixel where the window is.
  double scale_factor = 1.0;
  bool always_on_top = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  // The web view's place in the window's client area (below a menu bar) and its size, in
  // physical pixels.
  int webview_x = 0;
  int webview_y = 0;
  unsigned webview_width = 0;
  unsigned webview_height = 0;
};

// A display, in physical pixels of the desktop.
struct MonitorInfo {
  // The system's name of the display, when it has one.
  std::optional<std::string> name;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  // The part that windows may cover (without task bars and panels).
  int work_x = 0;
  int work_y = 0;
  unsigned work_width = 0;
  unsigned work_height = 0;
  double scale_factor = 1.0;

  bool contains(double px, double py) const {
    return px >= x && py >= y && px < x + static_cast<double>(width) &&
           py < y + static_cast<double>(height);
  }
};

// A point of the desktop in physical pixels.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Callbacks from the runtime to the core. All are called on the user-interface thread.
struct RuntimeCallbacks {
  // A window is about to be destroyed: it and its web view can still be queried. Called for
  // every window that goes away before the loop ends (the user's close or close_window).
  std::function<void(const std::string& label)> on_window_closing;
  // A window was closed by the user or the system (its web view is gone).
  std::function<void(const std::string& label)> on_window_closed;
  // A menu item of the application menu was chosen.
  std::function<void(const std::string& window_label, const MenuEvent&)> on_menu_event;
  // The event loop is about to end (after the last window closed or an exit request).
  std::function<void()> on_exit;
};

// The application's identity as its About box shows it.
struct AboutInfo {
  std::string name;
  std::string version;
  std::optional<RgbaImage> logo;
};

// The interface between the portable core and an operating-system runtime (GTK, Win32) or
// the in-memory runtime of the tests. Every operation on windows, web views, menus and the
// tray runs on the user-interface thread; the core posts there when it is called elsewhere.
// Windows are addressed by label; each holds exactly one web view with the same label.
class Runtime {
 public:
  virtual ~Runtime() = default;

  // --- event loop -------------------------------------------------------------------------
  // Runs the loop on the calling thread, which becomes the user-interface thread. `first_pass`
  // runs once inside the loop before anything else. Returns the exit code.
  virtual int run(RuntimeCallbacks callbacks, std::function<void()> first_pass) = 0;
  // Ends the loop; callable from any thread.
  virtual void request_exit(int code) = 0;
  // Queues a task for the user-interface thread; callable from any thread. Tasks run in order.
  virtual void post_to_ui(std::move_only_function<void()> task) = 0;
  virtual bool is_ui_thread() const = 0;

  // --- names used in pages ----------------------------------------------------------------
  // The local origin of the built-in pages ("hostkit://localhost" or "http://hostkit.localhost").
  virtual std::string local_origin(bool https) const = 0;
  // The address form of a local protocol's request: "<name>://localhost" or
  // "http://<name>.localhost".
  virtual std::string protocol_base(std::string_view protocol) const = 0;

  // --- windows and web views -------------------------------------------------------------
  // The icon of every window created afterwards (the application's default window icon).
  // The pixels are referred to in place and must outlive the runtime; a malformed picture
  // leaves windows with the system's icon.
  virtual void set_window_icon(RgbaImage icon) = 0;
  // What the predefined About item shows: the product's name and version and its logo (the
  // logo's pixels are referred to in place, as the window icon's). Given once, before the loop.
  virtual void set_about_info(AboutInfo info) { (void)info; }
  // The application's identifier (reverse-domain name), which names its per-user folders; given
  // once, before the loop runs. A runtime that keeps nothing of its own there ignores it.
  virtual void set_application_identifier(const std::string& identifier) { (void)identifier; }
  virtual std::expected<void, std::string> create_window(const WindowDefinition& definition,
                                                         webview::WebViewOptions webview) = 0;
  virtual std::expected<void, std::string> close_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::expected<void, std::string> show_window(const std::string& label) = 0;
  virtual std::expected<void, std::string> hide_window(const std::string& label) = 0;
  virtual std::expected<void, std::string> unminimize_window(const std::string& label) = 0;
  virtual std::expected<void, std::string> focus_window(const std::string& label) = 0;
  virtual std::expected<void, std::string> start_dragging(const std::string& label) = 0;
  virtual std::expected<void, std::string> set_title(const std::string& label,
                                                     const std::string& title) = 0;
  virtual std::expected<WindowGeometry, std::string> window_geometry(
      const std::string& label) const = 0;
  virtual std::expected<void, std::string> apply_window_geometry(
      const std::string& label, const WindowGeometry& geometry) = 0;
  virtual std::expected<void, std::string> navigate(const std::string& label,
                                                    const std::string& url) = 0;
  virtual std::expected<void, std::string> eval_script(const std::string& label,
                                                       const std::string& script) = 0;
  virtual std::expected<std::string, std::string> current_url(const std::string& label) const = 0;
  virtual std::expected<WindowTraits, std::string> window_traits(
      const std::string& label) const = 0;

  // --- displays and the pointer -----------------------------------------------------------
  // Every display, the primary one first when the system names one.
  virtual std::vector<MonitorInfo> monitors() const = 0;
  // None when there is no display.
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  // The display that holds the window (most of it); none when it is on none.
  virtual std::expected<std::optional<MonitorInfo>, std::string> current_monitor(
      const std::string& label) const = 0;
  // Where the pointer is; an error when the system cannot say.
  virtual std::expected<ScreenPoint, std::string> cursor_position() const = 0;

  // --- menus and tray ---------------------------------------------------------------------
  // Installs the menu as the application menu, shown in every window.
  virtual std::expected<void, std::string> set_app_menu(const Menu& menu) = 0;
  virtual std::expected<void, std::string> set_menu_visible(const std::string& label,
                                                            bool visible) = 0;
  virtual std::expected<bool, std::string> is_menu_visible(const std::string& label) const = 0;
  // Changes the state of an item of the installed menus (application and tray).
  virtual std::expected<void, std::string> set_menu_item_checked(const std::string& id,
                                                                 bool checked) = 0;
  virtual std::expected<void, std::string> set_menu_item_enabled(const std::string& id,
                                                                 bool enabled) = 0;
  // Menu and icon events of the tray come back through the icon's own handlers, which the
  // core wraps; the runtime calls them on the user-interface thread.
  virtual std::expected<void, std::string> create_tray(
      const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
      std::function<void(const TrayIconEvent&)> on_icon) = 0;

  // --- dialogs ----------------------------------------------------------------------------
  // Shows a folder dialog on a thread of its own; returns at once.
  virtual void pick_folder(FolderDialogOptions options, FolderDialogCallback callback) = 0;
  // Shows a message box and blocks the calling thread until it is closed; true for Yes / Ok.
  virtual bool show_message_box(const MessageBoxOptions& options) = 0;
  // Shows a message box and returns at once; `answer` gets the user's choice when the box is
  // closed (false when it could not be shown). Any number may be open at once.
  virtual void open_message_box(const MessageBoxOptions& options, MessageBoxCallback answer) = 0;
  // Hands a target to the system's default handler; `with` names a program or none.
  virtual std::expected<void, std::string> open_with_system(
      const std::string& target, const std::optional<std::string>& with) = 0;
};

}  // namespace hostkit
