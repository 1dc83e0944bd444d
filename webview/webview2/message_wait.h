#pragma once

#include <expected>
#include <optional>

#include "webview/webview2/result_channel.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

// What a completion sends: the created object or the error.
template <typename V>
using Outcome = std::expected<V, WebViewError>;

enum class PumpResult { Dispatched, Quit, Failed };
// Retrieves and dispatches one message of the thread (GetMessageA).
PumpResult pump_one_message();

// Waits for the outcome while dispatching the thread's messages. Ends with the outcome, with
// TaskCanceled when WM_QUIT is retrieved (the quit message is consumed), with the last error
// when GetMessageA fails, or with SendError when the sending end vanished without a value.
template <typename V>
Outcome<V> wait_pumping_messages(typename ResultChannel<Outcome<V>>::Receiver receiver) {
  using Poll = typename ResultChannel<Outcome<V>>::Poll;
  for (;;) {
    std::optional<Outcome<V>> value;
    switch (receiver.poll(value)) {
      case Poll::Ready:
        return std::move(*value);
      case Poll::Disconnected:
        return std::unexpected(
            webview::webview2_error(WebView2BindingError{WebView2BindingError::SendError{}}));
      case Poll::Empty:
        break;
    }
    switch (pump_one_message()) {
      case PumpResult::Dispatched:
        break;
      case PumpResult::Quit:
        return std::unexpected(
            webview::webview2_error(WebView2BindingError{WebView2BindingError::TaskCanceled{}}));
      case PumpResult::Failed:
        return std::unexpected(webview2_error(last_error_hresult()));
    }
  }
}

}  // namespace webview::webview2
