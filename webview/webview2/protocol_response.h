#pragma once

#include <windows.h>

#include <expected>

#include "base/native/com_ptr.h"
#include "webview/http_message.h"
#include "webview/protocol_responder.h"
#include "webview/webview2/abi/webview2_abi.h"
#include "webview/webview2/ui_thread_release.h"

namespace webview::webview2 {

using base::native::ComPtr;

// The work of one answer, carried to the user-interface thread. Its references are released on
// that thread even when the task never runs there.
struct ProtocolAnswerTask {
  HttpResponse response;
  UiThreadRef<abi::ICoreWebView2Environment> environment;
  UiThreadRef<abi::ICoreWebView2WebResourceRequestedEventArgs> event_args;
  UiThreadRef<abi::ICoreWebView2Deferral> deferral;
};

// The responder of one matched request: answered on the user-interface thread it is sent at
// once, answered elsewhere it is posted to the container window. Dropped unanswered on any
// thread, its references are released on the user-interface thread.
ProtocolResponder make_protocol_responder(
    ComPtr<abi::ICoreWebView2Environment> environment,
    ComPtr<abi::ICoreWebView2WebResourceRequestedEventArgs> event_args, DWORD ui_thread_id,
    ComPtr<abi::ICoreWebView2Deferral> deferral, HWND container_window);

// Turns the answer into an engine response, sets it and completes the deferral.
void send_protocol_response(ProtocolAnswerTask task);

// No content, 400 "Bad Request", no headers.
std::expected<ComPtr<abi::ICoreWebView2WebResourceResponse>, HRESULT> bad_request_response(
    abi::ICoreWebView2Environment* environment);

}  // namespace webview::webview2
