#pragma once

#include <windows.h>

#include <expected>
#include <functional>
#include <string>

#include "webview/webview2/hosted_webview.h"
#include "webview/webview_builder.h"
#include "webview/webview_error.h"

namespace webview::webview2 {

// A native window handle as a parent window reports it.
struct RawWindowHandle {
  enum class Kind { Win32, Other };
  Kind kind = Kind::Win32;
  HWND hwnd = nullptr;
};

// The parent window: anything that can report its native handle.
using ParentWindow = std::function<std::expected<RawWindowHandle, WindowHandleFailure>()>;

inline constexpr const wchar_t* CONTAINER_CLASS_NAME = L"WEBHOST_WEBVIEW";
inline constexpr const char* TARGET_COMPATIBLE_BROWSER_VERSION = "143.0.3650.58";

// The argument text handed to a new environment.
std::string compose_browser_arguments(const WebViewOptions& options,
                                      const WindowsWebViewOptions& windows_options);

// Creates the container window, the environment (or reuses the builder's), the controller,
// configures the web view, installs drop targets and fits everything to the parent.
std::expected<HostedWebView, WebViewError> build_hosted_webview(WebViewBuilder builder,
                                                                const ParentWindow& parent);

}  // namespace webview::webview2
