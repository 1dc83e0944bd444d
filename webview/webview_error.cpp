/*
 * Renders errors as text in two styles: a display sentence for people and a debug form that shows
 * the alternative's name and its fields. Both visit the variant inside WebViewError with one
 * lambda per alternative and hand nested errors to helpers for the same style, except that
 * WebView2 errors use their debug text in both. Strings in debug output go through quoted, so
 * their content cannot be confused with the surrounding punctuation. webview_error_source gives
 * access to the nested I/O error.
 */
#include "webview/webview_error.h"

#include <fmt/format.h>

namespace webview {
namespace {

// Merges several lambdas into one visitor whose call operator is chosen by argument type. The
// visitors here have no catch-all, so adding an alternative to a variant stops the build until
// each visitor of it handles the new type.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for clang 16 (the fuzz build), which does not deduce aggregate arguments.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may still make it grow.
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the c < 0x20 test
    // below; as unsigned values they do not.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          // Bytes of multi-byte UTF-8 characters also land here and are copied unchanged, so the
          // sequences stay whole.
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

// The presence of a code picks the form. With one, the number is shown beside the display text,
// which is the error's own message if it has one and the code's text otherwise. Without one, only
// the stored message is left to show.
std::string io_error_debug(const IoError& error) {
  if (error.code) {
    return fmt::format("Os {{ code: {}, message: {} }}", error.code->value(),
                       quoted(io_error_display(error)));
  }
  return fmt::format("Custom {{ message: {} }}", quoted(error.message));
}

std::string_view window_handle_display(WindowHandleFailure failure) {
  return failure == WindowHandleFailure::Unavailable
             ? "the underlying handle is not available"
             : "the underlying handle cannot be represented";
}

// A length means that many bytes at the index are wrong: length 1 after 4 good bytes gives
// "invalid utf-8 sequence of 1 bytes from index 4". No length means the input ended in the middle
// of a character.
std::string utf8_error_display(const Utf8DecodeError& error) {
  if (error.error_len) {
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error.error_len,
                       error.valid_up_to);
  }
  return fmt::format("incomplete utf-8 byte sequence from index {}", error.valid_up_to);
}

}  // namespace

// A stored message wins over the code's text. With neither a message nor a code the result is
// empty.
std::string io_error_display(const IoError& error) {
  if (!error.message.empty() || !error.code) return error.message;
  return error.code->message();
}

std::string webview2_binding_error_debug(const WebView2BindingError& error) {
  using E = WebView2BindingError;
  return std::visit(Overloaded{
                        [](const E::WindowsError& e) {
                          // The cast to unsigned makes the code print as its bit pattern. The
                          // signed value -2147024891 shows as 0x80070005, where formatting it
                          // directly would give a minus sign and another number.
                          return fmt::format(
                              "WindowsError(Error {{ code: HRESULT(0x{:08X}), message: {} }})",
                              static_cast<std::uint32_t>(e.hresult), quoted(e.message));
                        },
                        [](const E::CallbackError& e) {
                          return fmt::format("CallbackError({})", quoted(e.text));
                        },
                        [](const E::TaskCanceled&) { return std::string("TaskCanceled"); },
                        [](const E::SendError&) { return std::string("SendError"); },
                    },
                    error.kind);
}

// Text for users and logs. Names and messages from the error are inserted as they are, without
// quoting or escaping, so use webview_error_debug where control characters in them would matter.
std::string webview_error_display(const WebViewError& error) {
  using W = WebViewError;
  return std::visit(
      Overloaded{
          [](const W::InitScriptError&) { return std::string("Failed to initialize the script"); },
          [](const W::RpcScriptError& e) {
            return fmt::format("Bad RPC request: {} ((1))", e.request);
          },
          [](const W::NulError& e) {
            return fmt::format("nul byte found in provided data at position: {}", e.position);
          },
          [](const W::ReceiverError&) { return std::string("receiving on a closed channel"); },
          [](const W::SenderError&) { return std::string("sending on a closed channel"); },
          [](const W::MessageSender&) { return std::string("Failed to send the message"); },
          [](const W::Io& e) { return "IO error: " + io_error_display(e.error); },
          [](const W::WebView2Error& e) {
            // The binding error has only a debug rendering, so its structured form appears in the
            // sentence too. An empty Windows error reads: WebView2 error: WindowsError(Error {
            // code: HRESULT(0x00000000), message: "" }).
            return "WebView2 error: " + webview2_binding_error_debug(e.error);
          },
          [](const W::HttpError& e) { return e.error.message; },
          [](const W::ProxyEndpointCreationFailed&) {
            return std::string("Failed to create proxy endpoint");
          },
          [](const W::WindowHandleError& e) {
            return std::string(window_handle_display(e.failure));
          },
          [](const W::UnsupportedWindowHandle&) {
            return std::string("the window handle kind is not supported");
          },
          [](const W::Utf8Error& e) { return utf8_error_display(e.error); },
          [](const W::NotMainThread&) { return std::string("not on the main thread"); },
          [](const W::CustomProtocolTaskInvalid&) {
            return std::string("Custom protocol task is invalid.");
          },
          [](const W::UrlSchemeRegisterError& e) {
            return fmt::format(
                "Failed to register URL scheme: {}, could be due to invalid URL scheme or the "
                "scheme is already registered.",
                e.scheme);
          },
          [](const W::DuplicateCustomProtocol& e) {
            return fmt::format("Duplicate custom protocol '{}' registered on the WebViewBuilder",
                               e.name);
          },
          [](const W::ContextDuplicateCustomProtocol& e) {
            return fmt::format(
                "Duplicate custom protocol '{}' registered on the same web context on Linux",
                e.name);
          },
      },
      error.value());
}

// Nested errors keep their own wrapper inside the outer name, so an I/O error with a code starts
// with "Io(Os { code: ". Alternatives written without data in their lambda give just a fixed text.
std::string webview_error_debug(const WebViewError& error) {
  using W = WebViewError;
  return std::visit(
      Overloaded{
          [](const W::InitScriptError&) { return std::string("InitScriptError"); },
          [](const W::RpcScriptError& e) {
            return fmt::format("RpcScriptError({}, {})", quoted(e.request), quoted(e.detail));
          },
          [](const W::NulError& e) {
            return fmt::format("NulError(NulError {{ position: {} }})", e.position);
          },
          [](const W::ReceiverError&) { return std::string("ReceiverError(RecvError)"); },
          [](const W::SenderError&) { return std::string("SenderError(SendError { .. })"); },
          [](const W::MessageSender&) { return std::string("MessageSender"); },
          [](const W::Io& e) { return fmt::format("Io({})", io_error_debug(e.error)); },
          [](const W::WebView2Error& e) {
            return fmt::format("WebView2Error({})", webview2_binding_error_debug(e.error));
          },
          [](const W::HttpError& e) {
            return fmt::format("HttpError({})", quoted(e.error.message));
          },
          [](const W::ProxyEndpointCreationFailed&) {
            return std::string("ProxyEndpointCreationFailed");
          },
          [](const W::WindowHandleError& e) {
            return std::string(e.failure == WindowHandleFailure::Unavailable
                                   ? "WindowHandleError(Unavailable)"
                                   : "WindowHandleError(NotSupported)");
          },
          [](const W::UnsupportedWindowHandle&) { return std::string("UnsupportedWindowHandle"); },
          [](const W::Utf8Error& e) {
            // Both branches print the same two fields; a missing length is written as None, so a
            // sequence cut short by the end of input can be told from an invalid one.
            return e.error.error_len
                       ? fmt::format("Utf8Error(Utf8Error {{ valid_up_to: {}, error_len: {} }})",
                                     e.error.valid_up_to, *e.error.error_len)
                       : fmt::format("Utf8Error(Utf8Error {{ valid_up_to: {}, error_len: None }})",
                                     e.error.valid_up_to);
          },
          [](const W::NotMainThread&) { return std::string("NotMainThread"); },
          [](const W::CustomProtocolTaskInvalid&) {
            return std::string("CustomProtocolTaskInvalid");
          },
          [](const W::UrlSchemeRegisterError& e) {
            return fmt::format("UrlSchemeRegisterError({})", quoted(e.scheme));
          },
          [](const W::DuplicateCustomProtocol& e) {
            return fmt::format("DuplicateCustomProtocol({})", quoted(e.name));
          },
          [](const W::ContextDuplicateCustomProtocol& e) {
            return fmt::format("ContextDuplicateCustomProtocol({})", quoted(e.name));
          },
      },
      error.value());
}

// Only an Io error has a source here; the other alternatives return null, WebView2 errors
// included. The pointer leads into the given error, so it must not be used after that error is
// destroyed or assigned a new value.
const IoError* webview_error_source(const WebViewError& error) {
  if (const auto* io = error.get_if<WebViewError::Io>()) return &io->error;
  return nullptr;
}

}  // namespace webview
