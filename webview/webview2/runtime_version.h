#pragma once

#include <expected>
#include <string>

#include "webview/webview_error.h"

namespace webview::webview2 {

// The installed runtime's version text, as the loader reports it.
std::expected<std::string, WebViewError> query_webview_runtime_version();

}  // namespace webview::webview2
