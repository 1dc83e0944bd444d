/*
 * Asks the WebView2 loader for the runtime version and turns either a missing loader function or a
 * failed call into a WebViewError.
 */
#include "webview/webview2/runtime_version.h"

#include "base/native/com_ptr.h"
#include "webview/webview2/loader.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

using base::native::CoTaskString;

std::expected<std::string, WebViewError> query_webview_runtime_version() {
  const LoaderFunctions& loader = loader_functions();
  if (!loader.browser_version) return std::unexpected(webview2_error(loader.load_error));
  CoTaskString version;
  // The null folder selects the installed runtime instead of a fixed one.
  HRESULT hr = loader.browser_version(nullptr, version.put());
  if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  return version.utf8();
}

}  // namespace webview::webview2
