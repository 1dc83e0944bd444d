/*
 * Turns the loader's version query into a readable failure reason, and that reason into the error
 * box shown to the user.
 */
#include "framework/runtime/win32/webview_runtime_check.h"

#include <fmt/format.h>

#include "webview/webview2/runtime_version.h"

namespace hostkit::win32 {

// The sense is inverted: a successful query gives an empty optional, so a caller that finds a
// value has found a failure. The version text itself is dropped.
std::optional<std::string> missing_webview_runtime() {
  auto version = webview::webview2::query_webview_runtime_version();
  if (version) return std::nullopt;
  return webview::webview_error_display(version.error());
}

MessageBoxOptions missing_webview_runtime_message(const std::string& reason) {
  MessageBoxOptions message;
  message.title = "WebView2 Runtime not found";
  message.text = fmt::format(
      "This program shows its windows with the Microsoft Edge WebView2 Runtime, which is not "
      "installed or cannot be started on this computer.\n\nInstall the WebView2 Runtime, then "
      "start the program again.\n\n({})",
      reason);
  message.level = MessageLevel::Error;
  message.buttons = MessageButtons::Ok;
  return message;
}

}  // namespace hostkit::win32
