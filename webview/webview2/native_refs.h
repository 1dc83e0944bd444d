#pragma once

#include "webview/native_refs.h"
#include "webview/webview2/abi/webview2_abi.h"
#include "webview/webview2/com_ptr.h"

namespace webview {

// The engine objects that portable values carry on this backend.
struct NativeWebView {
  webview2::ComPtr<abi::ICoreWebView2> webview;
};
struct NativeEnvironment {
  webview2::ComPtr<abi::ICoreWebView2Environment> environment;
};

}  // namespace webview
