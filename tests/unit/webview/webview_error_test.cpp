/*
 * Pins the exact wording of WebView errors in two forms, a display text for people and a debug
 * text that names the variant and its fields. A table pairs error values with both strings, and
 * further tests cover the underlying source and a default Windows error. Since whole strings are
 * compared, any change of wording, spacing or escaping makes a test fail.
 */
#include "webview/webview_error.h"

#include <gtest/gtest.h>

namespace webview {
namespace {

using W = WebViewError;
using B = WebView2BindingError;

// One error value with the two texts expected for it. A new row needs both, because the loop
// checks them together.
struct DisplayCase {
  WebViewError error;
  std::string display;
  std::string debug;
};

TEST(WebViewError, DisplayAndDebugTexts) {
  // The rows cover variants with and without data. Wrapped binding errors show their debug form
  // even in the display text, which is why the quotes in "boom" stay escaped in both columns. The
  // Windows code is stored signed and printed as unsigned hex: -2147467259 plus 4294967296 is
  // 2147500037, or 0x80004005. For UTF-8 errors, a present length gives "invalid sequence of 2
  // bytes", and an absent one gives "incomplete", with None in the debug text.
  const std::vector<DisplayCase> cases = {
      {W::InitScriptError{}, "Failed to initialize the script", "InitScriptError"},
      {W::RpcScriptError{"a", "b"}, "Bad RPC request: a ((1))", R"(RpcScriptError("a", "b"))"},
      {W::NulError{7}, "nul byte found in provided data at position: 7",
       "NulError(NulError { position: 7 })"},
      {W::ReceiverError{}, "receiving on a closed channel", "ReceiverError(RecvError)"},
      {W::SenderError{}, "sending on a closed channel", "SenderError(SendError { .. })"},
      {W::MessageSender{}, "Failed to send the message", "MessageSender"},
      {W::Io{IoError{std::nullopt, "disk gone"}}, "IO error: disk gone",
       R"(Io(Custom { message: "disk gone" }))"},
      {W::WebView2Error{B{B::TaskCanceled{}}}, "WebView2 error: TaskCanceled",
       "WebView2Error(TaskCanceled)"},
      {W::WebView2Error{B{B::CallbackError{"boom \"x\""}}},
       R"(WebView2 error: CallbackError("boom \"x\""))",
       R"(WebView2Error(CallbackError("boom \"x\"")))"},
      {W::WebView2Error{B{B::WindowsError{-2147467259, "Unspecified error"}}},
       R"(WebView2 error: WindowsError(Error { code: HRESULT(0x80004005), message: "Unspecified error" }))",
       R"(WebView2Error(WindowsError(Error { code: HRESULT(0x80004005), message: "Unspecified error" })))"},
      {W::HttpError{HttpError{"invalid HTTP method"}}, "invalid HTTP method",
       R"(HttpError("invalid HTTP method"))"},
      {W::ProxyEndpointCreationFailed{}, "Failed to create proxy endpoint",
       "ProxyEndpointCreationFailed"},
      {W::WindowHandleError{WindowHandleFailure::Unavailable},
       "the underlying handle is not available", "WindowHandleError(Unavailable)"},
      {W::UnsupportedWindowHandle{}, "the window handle kind is not supported",
       "UnsupportedWindowHandle"},
      {W::Utf8Error{{3, 2}}, "invalid utf-8 sequence of 2 bytes from index 3",
       "Utf8Error(Utf8Error { valid_up_to: 3, error_len: 2 })"},
      {W::Utf8Error{{5, std::nullopt}}, "incomplete utf-8 byte sequence from index 5",
       "Utf8Error(Utf8Error { valid_up_to: 5, error_len: None })"},
      {W::NotMainThread{}, "not on the main thread", "NotMainThread"},
      {W::CustomProtocolTaskInvalid{}, "Custom protocol task is invalid.",
       "CustomProtocolTaskInvalid"},
      {W::UrlSchemeRegisterError{"ipc"},
       "Failed to register URL scheme: ipc, could be due to invalid URL scheme or the scheme is "
       "already registered.",
       R"(UrlSchemeRegisterError("ipc"))"},
      {W::DuplicateCustomProtocol{"x"},
       "Duplicate custom protocol 'x' registered on the WebViewBuilder",
       R"(DuplicateCustomProtocol("x"))"},
      {W::ContextDuplicateCustomProtocol{"x"},
       "Duplicate custom protocol 'x' registered on the same web context on Linux",
       R"(ContextDuplicateCustomProtocol("x"))"},
  };
  for (const auto& c : cases) {
    // Both texts are checked with EXPECT, so one wrong row does not hide the results of the rows
    // after it.
    EXPECT_EQ(webview_error_display(c.error), c.display);
    EXPECT_EQ(webview_error_debug(c.error), c.debug);
  }
}

// The source is a pointer to the inner IoError, and its system code must survive the wrapping.
// Other variants return null even when they wrap an error of their own, as WebView2Error and
// HttpError do.
TEST(WebViewError, OnlyIoHasASource) {
  const WebViewError io =
      W::Io{IoError{std::make_error_code(std::errc::no_such_file_or_directory), ""}};
  const IoError* source = webview_error_source(io);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->code, std::make_error_code(std::errc::no_such_file_or_directory));
  // A system error without its own text shows the system's text.
  EXPECT_EQ(webview_error_display(io),
            "IO error: " + std::make_error_code(std::errc::no_such_file_or_directory).message());

  EXPECT_EQ(webview_error_source(W::WebView2Error{B{B::SendError{}}}), nullptr);
  EXPECT_EQ(webview_error_source(W::HttpError{HttpError{"x"}}), nullptr);
  EXPECT_EQ(webview_error_source(W::DuplicateCustomProtocol{"x"}), nullptr);
}

// A default Windows error has code 0 and an empty message. The code is still padded to eight hex
// digits, and the empty message keeps its quotes.
TEST(WebViewError, EmptyWindowsErrorReadsSOk) {
  EXPECT_EQ(webview2_binding_error_debug(B{B::WindowsError{}}),
            R"(WindowsError(Error { code: HRESULT(0x00000000), message: "" }))");
}

}  // namespace
}  // namespace webview
