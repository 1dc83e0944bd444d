#pragma once

#include <windows.h>

#include <expected>
#include <optional>

#include "base/native/com_object.h"
#include "webview/webview2/abi/webview2_abi.h"
#include "webview/webview2/hosted_webview.h"
#include "webview/webview2/message_wait.h"
#include "webview/webview_options.h"

namespace webview::webview2 {

using base::native::ComPtr;
using base::native::make_handler;

struct ClientSize {
  LONG width = 0;
  LONG height = 0;
};

// Turns a completion into the outcome and sends it; answers E_UNEXPECTED when nobody waits
// any more (the object, if any, is then released).
template <typename T>
HRESULT forward_created_object(typename ResultChannel<Outcome<ComPtr<T>>>::Sender& sender,
                               HRESULT code, T* created) {
  Outcome<ComPtr<T>> outcome;
  if (FAILED(code)) {
    outcome = std::unexpected(webview2_error(code));
  } else if (!created) {
    outcome = std::unexpected(webview2_error(E_POINTER));
  } else {
    outcome = ComPtr<T>::add_ref(created);
  }
  return sender.send(std::move(outcome)) ? E_UNEXPECTED : S_OK;
}

// A creation-completion handler whose first Invoke forwards into the channel; later calls
// answer S_OK and change nothing. Releasing it uncalled ends the channel's sending side.
template <typename Handler, typename T>
ComPtr<Handler> creation_handler(typename ResultChannel<Outcome<ComPtr<T>>>::Sender sender) {
  using Sender = typename ResultChannel<Outcome<ComPtr<T>>>::Sender;
  return make_handler<Handler>(
      [step = std::optional<Sender>(std::move(sender))](HRESULT code, T* created) mutable {
        if (!step) return S_OK;
        Sender taken = std::move(*step);
        step.reset();
        return forward_created_object<T>(taken, code, created);
      });
}

std::expected<ComPtr<abi::ICoreWebView2Controller>, WebViewError> create_controller(
    abi::ICoreWebView2Environment* environment, HWND container, std::optional<Rgba> background,
    bool private_mode);

std::expected<ClientSize, WebViewError> parent_client_size(HWND window);
std::expected<void, WebViewError> fit_to_parent(HostedWebView& webview);
std::expected<void, WebViewError> resize_container(HWND container, LONG width, LONG height);

}  // namespace webview::webview2
