#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hostkit {

// Where a window's web view starts: a path under the framework's local origin ("index.html")
// or a full address.
struct AppPath {
  std::string path;
};
struct ExternalUrl {
  std::string url;
};
using WebviewUrl = std::variant<AppPath, ExternalUrl>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

// One window that the application describes; sizes are logical pixels. An absent optional
// means the runtime or the web engine applies its own behaviour.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  WebviewUrl url = AppPath{"index.html"};
  std::string title = "hostkit app";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<LogicalPosition> position;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<Theme> theme;
  std::optional<Color> background_color;
  bool drag_drop_enabled = true;
  // Built-in pages under the https form of the local origin instead of the http form.
  bool use_https_scheme = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool javascript_disabled = false;
  bool general_autofill_enabled = true;
  std::optional<bool> devtools;
  std::optional<BackgroundThrottling> background_throttling;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> user_agent;
  std::optional<std::string> window_classname;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> proxy_url;
  std::optional<std::string> data_directory;
  std::optional<std::string> parent;
  // Settings of other platforms, carried for completeness.
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool disable_input_accessory_view = false;
  bool allow_link_preview = true;
  std::optional<std::string> tabbing_identifier;
};

}  // namespace hostkit
