// Without the loader library beside the program, the runtime counts as missing.
#include <gtest/gtest.h>
#include <ole2.h>

#include "webview/webview2/build.h"
#include "webview/webview2/runtime_version.h"

namespace webview::webview2 {
namespace {

// S_OK stands for an error that carries no Windows code, so a FAILED check on the result also
// rejects errors of another kind.
HRESULT hresult_of(const WebViewError& error) {
  auto* wv2 = error.get_if<WebViewError::WebView2Error>();
  if (!wv2) return S_OK;
  auto* w = std::get_if<WebView2BindingError::WindowsError>(&wv2->error.kind);
  return w ? static_cast<HRESULT>(w->hresult) : S_OK;
}

TEST(MissingLoaderTest, VersionQueryAndBuildFailLikeAMissingRuntime) {
  auto version = query_webview_runtime_version();
  ASSERT_FALSE(version.has_value());
  EXPECT_TRUE(FAILED(hresult_of(version.error())));

  OleInitialize(nullptr);
  // A real parent window keeps the build from failing for want of one, which would hide the
  // missing loader.
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  WebContext context;
  auto built = build_hosted_webview(webview_builder_new(context), [parent] {
    return std::expected<RawWindowHandle, WindowHandleFailure>(
        RawWindowHandle{RawWindowHandle::Kind::Win32, parent});
  });
  ASSERT_FALSE(built.has_value());
  // The query's code is already known to be a failure, so equality also rules out the S_OK that
  // hresult_of gives for other errors.
  EXPECT_EQ(hresult_of(built.error()), hresult_of(version.error()));
  DestroyWindow(parent);
  OleUninitialize();
}

}  // namespace
}  // namespace webview::webview2
