/*
 * Carries out the everyday commands on a live web view: placing, showing, navigating, scripting,
 * theming and clearing data. Each command makes its engine or window call on the record's pointers
 * and turns a failing HRESULT or Win32 error into a WebViewError. Newer engine features are
 * reached by querying for a later interface, so on an engine without it the command returns an
 * error. Scripts and data clearing finish later, so their return value only says whether the
 * request was accepted.
 */
#include "webview/webview2/operations.h"

#include <cmath>
#include <limits>

#include "base/native/com_object.h"
#include "webview/webview2/util.h"
#include "webview/webview2/window_integration.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

using base::native::ComPtr;
using base::native::CoTaskString;
using base::native::from_wide;
using base::native::make_handler;
using base::native::to_wide;
namespace {

// The position is set without activating the window or changing its stacking order, which is why
// the insert-after argument can be null. The asynchronous flag keeps the caller from blocking when
// another thread owns the window.
constexpr UINT kPlaceFlags = SWP_ASYNCWINDOWPOS | SWP_NOACTIVATE | SWP_NOZORDER;

// Only negative codes are errors; success codes other than S_OK, such as S_FALSE, also pass.
Done check(HRESULT hr) {
  if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  return {};
}

// Values above the signed maximum are clamped, since a plain cast would turn them negative:
// 3000000000 becomes 2147483647.
std::int32_t saturate_unsigned(std::uint32_t value) {
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  return value > static_cast<std::uint32_t>(max) ? max : static_cast<std::int32_t>(value);
}

Done execute_script(abi::ICoreWebView2* webview, const std::string& script,
                    std::function<void(std::string)> callback) {
  // The script's own HRESULT is not looked at: the callback runs even when the script failed, with
  // whatever text the engine supplied.
  auto handler = make_handler<abi::ICoreWebView2ExecuteScriptCompletedHandler>(
      [callback = std::move(callback)](HRESULT, LPCWSTR result) mutable -> HRESULT {
        if (!callback) return S_OK;
        // The callback is emptied before it is called, so a second completion, even one arriving
        // during the call, finds nothing to run.
        auto once = std::exchange(callback, nullptr);
        once(from_wide(result));
        return S_OK;
      });
  std::wstring wide = to_wide(script);
  return check(webview->ExecuteScript(wide.c_str(), handler.get()));
}

// The profile is only exposed from ICoreWebView2_13 onwards, so the core interface is queried
// first.
std::expected<ComPtr<abi::ICoreWebView2Profile>, WebViewError> profile_of(
    const ComPtr<abi::ICoreWebView2>& core) {
  ComPtr<abi::ICoreWebView2_13> core13;
  if (HRESULT hr = core.query(core13); FAILED(hr)) return std::unexpected(webview2_error(hr));
  ComPtr<abi::ICoreWebView2Profile> profile;
  if (HRESULT hr = core13->get_Profile(profile.put()); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  // A call that succeeds but yields no object is reported as an error, so callers may use the
  // profile without a null check.
  if (!profile) return std::unexpected(empty_windows_error());
  return profile;
}

}  // namespace

std::int32_t saturate_to_i32(double value) {
  // NaN compares false with both limits and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  // The limits are tested before the cast because converting an out-of-range double is undefined.
  // Infinities end here too.
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

// Position and size are converted independently, so a logical position may be paired with a
// physical size. Only logical values are scaled: a width of 100.5 at scale 1.5 is 150.75 and
// becomes 151, while a physical 100 stays 100.
PixelPlacement to_pixels(const BoundsRect& bounds, double scale) {
  PixelPlacement out;
  if (auto* logical = std::get_if<LogicalSize>(&bounds.size)) {
    out.width = saturate_to_i32(logical->width * scale);
    out.height = saturate_to_i32(logical->height * scale);
  } else {
    const auto& physical = std::get<PhysicalSize>(bounds.size);
    out.width = saturate_unsigned(physical.width);
    out.height = saturate_unsigned(physical.height);
  }
  if (auto* logical = std::get_if<LogicalPosition>(&bounds.position)) {
    out.x = saturate_to_i32(logical->x * scale);
    out.y = saturate_to_i32(logical->y * scale);
  } else {
    const auto& physical = std::get<PhysicalPosition>(bounds.position);
    out.x = physical.x;
    out.y = physical.y;
  }
  return out;
}

Done place_webview(HostedWebView& webview, const BoundsRect& bounds) {
  // 96 DPI is scale 1, so a container at 144 DPI gives 1.5.
  const double scale = static_cast<double>(window_dpi(webview.container)) / 96.0;
  const auto [x, y, width, height] = to_pixels(bounds, scale);
  // The engine's bounds are relative to the container, so they start at 0,0 and only the container
  // carries x and y. If this call fails, the container is not moved.
  if (auto done = check(webview.controller->put_Bounds(RECT{0, 0, width, height})); !done) {
    return done;
  }
  // Cleared so that an error left by an earlier call is not reported as this one's.
  SetLastError(0);
  if (!SetWindowPos(webview.container, nullptr, x, y, width, height, kPlaceFlags)) {
    return std::unexpected(last_win32_error());
  }
  return {};
}

std::expected<BoundsRect, WebViewError> webview_rect(HostedWebView& webview) {
  RECT rect{};
  if (HRESULT hr = webview.controller->get_Bounds(&rect); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  // An inverted or empty edge pair gives 0 instead of wrapping to a huge unsigned number.
  auto span = [](LONG from, LONG to) {
    return to > from ? static_cast<std::uint32_t>(to - from) : 0u;
  };
  // Built from the controller's bounds, so the position is 0,0 wherever the container stands in
  // its parent; the size is in physical pixels.
  return BoundsRect{LogicalPosition{0, 0},
                    PhysicalSize{span(rect.left, rect.right), span(rect.top, rect.bottom)}};
}

Done show_webview(HostedWebView& webview, bool visible) {
  // ShowWindow returns the previous visibility, not success, so its result is ignored and only the
  // controller's call can fail.
  ShowWindow(webview.container, visible ? SW_SHOW : SW_HIDE);
  return check(webview.controller->put_IsVisible(visible ? TRUE : FALSE));
}

Done open_url(HostedWebView& webview, const std::string& url) {
  std::wstring wide = to_wide(url);
  return check(webview.webview->Navigate(wide.c_str()));
}

Done reload_webview(HostedWebView& webview) {
  return check(webview.webview->Reload());
}

std::expected<std::string, WebViewError> current_url(HostedWebView& webview) {
  CoTaskString source;
  if (HRESULT hr = webview.webview->get_Source(source.put()); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  return source.utf8();
}

Done run_script(HostedWebView& webview, const std::string& script) {
  return execute_script(webview.webview.get(), script, nullptr);
}

Done run_script_with_result(abi::ICoreWebView2* webview, const std::string& script,
                            std::function<void(std::string)> callback) {
  return execute_script(webview, script, std::move(callback));
}

// Goes through the page's script, so success means that the script was submitted, not that
// anything was printed.
Done print_page(HostedWebView& webview) {
  return run_script(webview, "window.print()");
}

Done open_devtools_window(HostedWebView& webview) {
  return check(webview.webview->OpenDevToolsWindow());
}

Done set_zoom_factor(HostedWebView& webview, double factor) {
  return check(webview.controller->put_ZoomFactor(factor));
}

Done focus_webview(HostedWebView& webview) {
  return check(webview.controller->MoveFocus(abi::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
}

Done set_backdrop_color(HostedWebView& webview, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue, std::uint8_t alpha) {
  // Partial transparency is not passed on: alpha 0 stays 0 and 1 to 255 become 255, so 128 is
  // opaque. On Windows 7 even 0 becomes 255.
  BYTE applied = is_windows7() ? 255 : (alpha == 0 ? 0 : 255);
  ComPtr<abi::ICoreWebView2Controller2> controller2;
  if (HRESULT hr = webview.controller.query(controller2); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  return check(
      controller2->put_DefaultBackgroundColor(abi::COREWEBVIEW2_COLOR{applied, red, green, blue}));
}

Done set_webview_theme(HostedWebView& webview, WebViewTheme theme) {
  auto profile = profile_of(webview.webview);
  if (!profile) return std::unexpected(profile.error());
  // The two enumerations run in opposite directions, so theme value 0 maps to scheme 2, 1 to 1 and
  // 2 to 0. Reordering WebViewTheme would change the scheme that is applied.
  return check((*profile)->put_PreferredColorScheme(
      static_cast<abi::COREWEBVIEW2_PREFERRED_COLOR_SCHEME>(2 - static_cast<int>(theme))));
}

Done wipe_browsing_data(HostedWebView& webview) {
  auto profile = profile_of(webview.webview);
  if (!profile) return std::unexpected(profile.error());
  ComPtr<abi::ICoreWebView2Profile2> profile2;
  if (HRESULT hr = profile->query(profile2); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  // The completion result is discarded, so a clearing that fails after it was started goes
  // unreported.
  auto ignore = make_handler<abi::ICoreWebView2ClearBrowsingDataCompletedHandler>(
      [](HRESULT) { return S_OK; });
  return check(profile2->ClearBrowsingDataAll(ignore.get()));
}

// This getter and the two below return null once drop_webview has reset the record.
ComPtr<abi::ICoreWebView2Controller> webview_controller(const HostedWebView& webview) {
  return webview.controller;
}
ComPtr<abi::ICoreWebView2> webview_core(const HostedWebView& webview) {
  return webview.webview;
}
ComPtr<abi::ICoreWebView2Environment> webview_environment(const HostedWebView& webview) {
  return webview.environment;
}

}  // namespace webview::webview2
