#pragma once

#include "base/native/com_ptr.h"
#include "webview/native_refs.h"
#include "webview/webview2/abi/webview2_abi.h"

namespace webview {

// The engine objects that portable values carry on this backend.
struct NativeWebView {
  base::native::ComPtr<abi::ICoreWebView2> webview;
};
struct NativeEnvironment {
  base::native::ComPtr<abi::ICoreWebView2Environment> environment;
};

}  // namespace webview
