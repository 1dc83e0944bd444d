#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "webview/http_message.h"

namespace webview {

// An I/O failure. `code` is the system error when there is one.
struct IoError {
  std::optional<std::error_code> code;
  std::string message;
};

// The error of the WebView2 binding layer, in its four kinds.
struct WebView2BindingError {
  // An HRESULT with the thread's COM error text captured when the failure was seen. The empty
  // Windows error has code 0 (S_OK) and no text.
  struct WindowsError {
    std::int32_t hresult = 0;
    std::string message;
  };
  struct CallbackError {
    std::string text;
  };
  // A message-pumping wait ended because the quit message arrived.
  struct TaskCanceled {};
  // A completion result failed to reach the waiting side.
  struct SendError {};

  std::variant<WindowsError, CallbackError, TaskCanceled, SendError> kind;
};

// Why a window handle could not be used.
enum class WindowHandleFailure { Unavailable, NotSupported };

// A UTF-8 decoding failure: the bytes up to `valid_up_to` were valid; `error_len` is the
// length of the bad sequence, absent when the input ended inside a sequence.
struct Utf8DecodeError {
  std::size_t valid_up_to = 0;
  std::optional<std::uint8_t> error_len;
};

// The one error type of the web view host.
class WebViewError {
 public:
  struct InitScriptError {};
  struct RpcScriptError {
    std::string request;
    std::string detail;  // shown only in the debug form
  };
  struct NulError {
    std::size_t position = 0;
  };
  struct ReceiverError {};
  struct SenderError {};
  struct MessageSender {};
  struct Io {
    IoError error;
  };
  struct WebView2Error {
    WebView2BindingError error;
  };
  struct HttpError {
    webview::HttpError error;
  };
  struct ProxyEndpointCreationFailed {};
  struct WindowHandleError {
    WindowHandleFailure failure = WindowHandleFailure::Unavailable;
  };
  struct UnsupportedWindowHandle {};
  struct Utf8Error {
    Utf8DecodeError error;
  };
  struct NotMainThread {};
  struct CustomProtocolTaskInvalid {};
  struct UrlSchemeRegisterError {
    std::string scheme;
  };
  struct DuplicateCustomProtocol {
    std::string name;
  };
  struct ContextDuplicateCustomProtocol {
    std::string name;
  };

  using Variant =
      std::variant<InitScriptError, RpcScriptError, NulError, ReceiverError, SenderError,
                   MessageSender, Io, WebView2Error, HttpError, ProxyEndpointCreationFailed,
                   WindowHandleError, UnsupportedWindowHandle, Utf8Error, NotMainThread,
                   CustomProtocolTaskInvalid, UrlSchemeRegisterError, DuplicateCustomProtocol,
                   ContextDuplicateCustomProtocol>;

  template <typename V>
  requires std::is_constructible_v<Variant, V&&> WebViewError(V&& value)
      : value_(std::forward<V>(value)) {}  // NOLINT: implicit by design

  const Variant& value() const { return value_; }
  template <typename V>
  bool is() const {
    return std::holds_alternative<V>(value_);
  }
  template <typename V>
  const V* get_if() const {
    return std::get_if<V>(&value_);
  }

 private:
  Variant value_;
};

// "WebView2 error: " and friends: the text a user or a log line sees.
std::string webview_error_display(const WebViewError& error);
// The variant's name, then its payload's debug form in parentheses; texts in double quotes.
std::string webview_error_debug(const WebViewError& error);
// The wrapped I/O error of `Io`; nothing for every other variant.
const IoError* webview_error_source(const WebViewError& error);

// Debug form of a binding error: its kind's name, with the Windows error or the callback
// text in parentheses.
std::string webview2_binding_error_debug(const WebView2BindingError& error);
std::string io_error_display(const IoError& error);

// Wraps a binding error; the usual way for a backend to fail.
inline WebViewError webview2_error(WebView2BindingError error) {
  return WebViewError::WebView2Error{std::move(error)};
}

}  // namespace webview
