#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/native/com_ptr.h"
#include "webview/http_message.h"
#include "webview/webview2/abi/webview2_abi.h"
#include "webview/webview_error.h"
#include "webview/webview_options.h"

namespace webview::webview2 {

using base::native::ComPtr;

// S + "://" + N + "."
std::string protocol_host_prefix(std::string_view scheme, std::string_view name);
bool protocol_prefix_matches(std::string_view address, std::string_view scheme,
                             std::string_view name);
// Every S://N. becomes N:// (left to right, no overlap).
std::string protocol_request_uri(std::string_view address, std::string_view scheme,
                                 std::string_view name);
// Every N:// becomes S://N.
std::string protocol_url_for_navigation(std::string_view url, std::string_view scheme,
                                        std::string_view name);

// The WebMessageReceived handler, owning the optional message handler.
ComPtr<abi::ICoreWebView2WebMessageReceivedEventHandler> web_message_handler(
    MessageHandler on_message);

// Adds the resource filters, registers the request handler (which takes the protocol table
// out of the options) and installs the posted-task hook.
std::expected<void, WebViewError> attach_protocol_hooks(abi::ICoreWebView2* webview,
                                                        abi::ICoreWebView2Environment* environment,
                                                        HWND container, std::string webview_id,
                                                        const std::string& scheme,
                                                        WebViewOptions& options);

// The first navigation with extra request headers.
std::expected<void, WebViewError> navigate_with_headers(abi::ICoreWebView2* webview,
                                                        abi::ICoreWebView2Environment* environment,
                                                        const std::string& url,
                                                        const HttpHeaders& headers);

}  // namespace webview::webview2
