/*
 * Creates a WebView2 controller inside a container window and, on request, sizes both to the
 * parent's client area. Creation is asynchronous: the completion handler sends its outcome into a
 * channel, and create_controller dispatches messages until that outcome arrives. For layout,
 * fit_to_parent measures the parent, sets the controller bounds and then resizes the container,
 * stopping at the first failure.
 */
#include "webview/webview2/controller.h"

namespace webview::webview2 {
namespace {

// SWP_NOZORDER makes SetWindowPos ignore its null insert-after argument, and SWP_ASYNCWINDOWPOS
// keeps the caller from blocking when another thread owns the container.
constexpr UINT kResizeFlags = SWP_ASYNCWINDOWPOS | SWP_NOACTIVATE | SWP_NOZORDER;
using ControllerHandler = abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
using ControllerChannel = ResultChannel<Outcome<ComPtr<abi::ICoreWebView2Controller>>>;

}  // namespace

std::expected<ComPtr<abi::ICoreWebView2Controller>, WebViewError> create_controller(
    abi::ICoreWebView2Environment* environment, HWND container, std::optional<Rgba> background,
    bool private_mode) {
  auto [sender, receiver] = ControllerChannel::make();
  auto handler =
      creation_handler<ControllerHandler, abi::ICoreWebView2Controller>(std::move(sender));
  auto env = ComPtr<abi::ICoreWebView2Environment>::add_ref(environment);
  ComPtr<abi::ICoreWebView2Environment10> env10;
  // Controller options need ICoreWebView2Environment10; without it the controller is created from
  // the window and handler alone.
  if (SUCCEEDED(env.query(env10))) {
    ComPtr<abi::ICoreWebView2ControllerOptions> options;
    HRESULT hr = env10->CreateCoreWebView2ControllerOptions(options.put());
    if (FAILED(hr)) return std::unexpected(webview2_error(hr));
    if (!options) return std::unexpected(empty_windows_error());
    if (background) {
      ComPtr<abi::ICoreWebView2ControllerOptions3> options3;
      if (SUCCEEDED(options.query(options3))) {
        // Alpha collapses to 0 or 255 because WebView2 rejects partly transparent backgrounds: 128
        // becomes 255, and only 0 stays transparent.
        abi::COREWEBVIEW2_COLOR color{static_cast<BYTE>(background->a != 0 ? 255 : 0),
                                      background->r, background->g, background->b};
        hr = options3->put_DefaultBackgroundColor(color);
        if (FAILED(hr)) return std::unexpected(webview2_error(hr));
      }
    }
    hr = options->put_IsInPrivateModeEnabled(private_mode ? TRUE : FALSE);
    if (FAILED(hr)) return std::unexpected(webview2_error(hr));
    hr = env10->CreateCoreWebView2ControllerWithOptions(container, options.get(), handler.get());
    if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  } else {
    HRESULT hr = env->CreateCoreWebView2Controller(container, handler.get());
    if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  }
  // Gives up the local reference, so a handler that WebView2 releases uncalled takes the sender
  // with it and the wait does not hang on a result that cannot come.
  handler.reset();
  return wait_pumping_messages<ComPtr<abi::ICoreWebView2Controller>>(std::move(receiver));
}

std::expected<ClientSize, WebViewError> parent_client_size(HWND window) {
  RECT rect{};
  // Cleared first so that a failure does not report an error code left by an earlier call.
  SetLastError(0);
  if (!GetClientRect(window, &rect)) return std::unexpected(last_win32_error());
  return ClientSize{rect.right - rect.left, rect.bottom - rect.top};
}

std::expected<void, WebViewError> fit_to_parent(HostedWebView& webview) {
  auto size = parent_client_size(webview.parent.get());
  if (!size) return std::unexpected(size.error());
  HRESULT hr = webview.controller->put_Bounds(RECT{0, 0, size->width, size->height});
  if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  return resize_container(webview.container, size->width, size->height);
}

std::expected<void, WebViewError> resize_container(HWND container, LONG width, LONG height) {
  SetLastError(0);
  if (!SetWindowPos(container, nullptr, 0, 0, width, height, kResizeFlags)) {
    return std::unexpected(last_win32_error());
  }
  return {};
}

}  // namespace webview::webview2
