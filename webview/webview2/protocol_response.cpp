/*
 * Carries an application's answer back to the engine, whichever thread it was given on. The
 * responder bundles the answer with the engine references into a task, which runs at once on the
 * user-interface thread or is posted to it. send_protocol_response then builds the response, falls
 * back to a 400 answer if that fails, and completes the deferral last.
 */
#include "webview/webview2/protocol_response.h"

#include <shlwapi.h>

#include <limits>
#include <memory>

#include "webview/header_block.h"
#include "webview/webview2/window_integration.h"

namespace webview::webview2 {

using base::native::to_wide;

ProtocolResponder make_protocol_responder(
    ComPtr<abi::ICoreWebView2Environment> environment,
    ComPtr<abi::ICoreWebView2WebResourceRequestedEventArgs> event_args, DWORD ui_thread_id,
    ComPtr<abi::ICoreWebView2Deferral> deferral, HWND container_window) {
  return ProtocolResponder([environment = UiThreadRef(std::move(environment), ui_thread_id),
                            event_args = UiThreadRef(std::move(event_args), ui_thread_id),
                            deferral = UiThreadRef(std::move(deferral), ui_thread_id), ui_thread_id,
                            container_window](HttpResponse response) mutable {
    ProtocolAnswerTask task{std::move(response), std::move(environment), std::move(event_args),
                            std::move(deferral)};
    // Engine objects belong to this thread, so only here can the answer be sent without posting.
    if (GetCurrentThreadId() == ui_thread_id) {
      send_protocol_response(std::move(task));
      return;
    }
    post_task(container_window,
              [task = std::move(task)]() mutable { send_protocol_response(std::move(task)); });
  });
}

std::expected<ComPtr<abi::ICoreWebView2WebResourceResponse>, HRESULT> bad_request_response(
    abi::ICoreWebView2Environment* environment) {
  ComPtr<abi::ICoreWebView2WebResourceResponse> response;
  HRESULT hr =
      environment->CreateWebResourceResponse(nullptr, 400, L"Bad Request", L"", response.put());
  if (FAILED(hr)) return std::unexpected(hr);
  // A success code with no object becomes an error, so callers can use a returned response without
  // a null test.
  if (!response) return std::unexpected(E_POINTER);
  return response;
}

void send_protocol_response(ProtocolAnswerTask task) {
  const std::wstring reason = to_wide(reason_phrase(task.response.status));
  const std::wstring headers = to_wide(header_block(task.response.headers));
  ComPtr<IStream> content;
  const Bytes& body = task.response.body;
  // The memory stream takes a 32-bit length; a larger body cannot be served and gets the
  // 400 answer below instead of a truncated one.
  bool body_too_large = body.size() >= std::numeric_limits<UINT>::max();
  // An empty body leaves the stream null, which the engine takes as a response without content.
  if (!body.empty() && !body_too_large) {
    content =
        ComPtr<IStream>::adopt(SHCreateMemStream(body.data(), static_cast<UINT>(body.size())));
  }
  ComPtr<abi::ICoreWebView2WebResourceResponse> response;
  if (!body_too_large) {
    HRESULT hr = task.environment->CreateWebResourceResponse(
        content.get(), task.response.status, reason.c_str(), headers.c_str(), response.put());
    if (FAILED(hr)) response.reset();
  }
  content.reset();
  if (!response) {
    if (auto bad = bad_request_response(task.environment.get())) response = std::move(*bad);
  }
  if (response) task.event_args->put_Response(response.get());
  response.reset();
  // Completing comes after put_Response because it ends the event. It happens even when no
  // response could be made, so the request does not stay pending.
  if (task.deferral) task.deferral->Complete();
}

}  // namespace webview::webview2
