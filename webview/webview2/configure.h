#pragma once

#include <windows.h>

#include <expected>
#include <string>

#include "base/native/com_ptr.h"
#include "webview/webview2/abi/webview2_abi.h"
#include "webview/webview_error.h"
#include "webview/webview_options.h"
#include "webview/windows_webview_options.h"

namespace webview::webview2 {

using base::native::ComPtr;

// The page-to-host bridge that gives every page `window.ipc`.
inline constexpr const char* IPC_BRIDGE_SCRIPT =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
    "window.chrome.webview.postMessage(s) }) });";

// Registers one document script and waits (dispatching messages) for its completion.
std::expected<void, WebViewError> register_document_script(abi::ICoreWebView2* webview,
                                                           const std::string& script);

// Turns a new controller into the configured web view; answers the core web view.
std::expected<ComPtr<abi::ICoreWebView2>, WebViewError> configure_webview(
    HWND parent, HWND container, std::string webview_id, WebViewOptions options,
    abi::ICoreWebView2Environment* environment, abi::ICoreWebView2Controller* controller,
    WindowsWebViewOptions windows_options);

}  // namespace webview::webview2
