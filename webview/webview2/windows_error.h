#pragma once

#include <windows.h>

#include "webview/webview_error.h"

namespace webview::webview2 {

// The Windows error of a failed call: its HRESULT and the error information the thread holds.
WebView2BindingError::WindowsError windows_error(HRESULT hr);
// `WebView2Error` holding that Windows error.
WebViewError webview2_error(HRESULT hr);
// The empty Windows error: code S_OK, no information (a call that succeeded without a result).
WebViewError empty_windows_error();
// A failed Win32 call: HRESULT_FROM_WIN32 of the last error, or the empty error when it is 0.
WebViewError last_win32_error();
// The last error as an HRESULT (0 when there is none).
HRESULT last_error_hresult();

}  // namespace webview::webview2
