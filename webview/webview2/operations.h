#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <variant>

#include "webview/webview2/hosted_webview.h"
#include "webview/webview_error.h"
#include "webview/windows_webview_options.h"

namespace webview::webview2 {

struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A position and a size relative to the parent window's client area.
struct BoundsRect {
  std::variant<LogicalPosition, PhysicalPosition> position;
  std::variant<LogicalSize, PhysicalSize> size;
};

using Done = std::expected<void, WebViewError>;

Done place_webview(HostedWebView& webview, const BoundsRect& bounds);
std::expected<BoundsRect, WebViewError> webview_rect(HostedWebView& webview);
Done show_webview(HostedWebView& webview, bool visible);
Done open_url(HostedWebView& webview, const std::string& url);
Done reload_webview(HostedWebView& webview);
std::expected<std::string, WebViewError> current_url(HostedWebView& webview);
Done run_script(HostedWebView& webview, const std::string& script);
// The callback receives the script's value as the engine's JSON text, once.
Done run_script_with_result(abi::ICoreWebView2* webview, const std::string& script,
                            std::function<void(std::string)> callback);
Done print_page(HostedWebView& webview);
// Opens the engine's developer tools in a window of their own; the web view's settings must
// allow them. The engine has no call that closes them.
Done open_devtools_window(HostedWebView& webview);
Done set_zoom_factor(HostedWebView& webview, double factor);
Done focus_webview(HostedWebView& webview);
Done set_backdrop_color(HostedWebView& webview, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue, std::uint8_t alpha);
Done set_webview_theme(HostedWebView& webview, WebViewTheme theme);
Done wipe_browsing_data(HostedWebView& webview);
ComPtr<abi::ICoreWebView2Controller> webview_controller(const HostedWebView& webview);
ComPtr<abi::ICoreWebView2> webview_core(const HostedWebView& webview);
ComPtr<abi::ICoreWebView2Environment> webview_environment(const HostedWebView& webview);

// Pixels of a placement at the given scale factor (DPI / 96).
struct PixelPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
PixelPlacement to_pixels(const BoundsRect& bounds, double scale);

// x rounded half away from zero and saturated to a signed 32-bit number; NaN gives 0.
std::int32_t saturate_to_i32(double value);

}  // namespace webview::webview2
