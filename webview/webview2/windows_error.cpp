/*
 * Turns HRESULTs and Win32 last-error codes into WebViewError values with a readable message. The
 * Win32 path goes through last_error_hresult, then joins the HRESULT path, where a code of zero
 * becomes the empty error. Call these right after the failure, since both sources belong to the
 * thread and later calls can overwrite them.
 */
#include "webview/webview2/windows_error.h"

#include <oleauto.h>

#include "base/native/com_ptr.h"

namespace webview::webview2 {

using base::native::ComPtr;
using base::native::from_wide;
namespace {

// Prefers the COM error information the failing call left; falls back to the system's text.
std::string error_message(HRESULT hr) {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the object and clears it for the thread, so a second call for the same
  // failure gets the system text. It returns S_FALSE when there is none, hence the exact
  // comparison.
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) {
      std::string text = from_wide(description);
      SysFreeString(description);
      if (!text.empty()) return text;
    }
  }
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length && buffer) {
    text = from_wide(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
  }
  // FormatMessageW allocated the buffer; LocalFree accepts null if it failed.
  LocalFree(buffer);
  return text;
}

}  // namespace

WebView2BindingError::WindowsError windows_error(HRESULT hr) {
  return {static_cast<std::int32_t>(hr), hr == S_OK ? std::string() : error_message(hr)};
}

WebViewError webview2_error(HRESULT hr) {
  return webview::webview2_error(WebView2BindingError{windows_error(hr)});
}

WebViewError empty_windows_error() {
  return webview::webview2_error(WebView2BindingError{WebView2BindingError::WindowsError{}});
}

HRESULT last_error_hresult() {
  DWORD code = GetLastError();
  // For example, code 5 becomes 0x80070005.
  return code == 0 ? S_OK : HRESULT_FROM_WIN32(code);
}

WebViewError last_win32_error() {
  HRESULT hr = last_error_hresult();
  return hr == S_OK ? empty_windows_error() : webview2_error(hr);
}

}  // namespace webview::webview2
