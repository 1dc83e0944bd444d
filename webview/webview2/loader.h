#pragma once

#include <string>

#include "webview/webview2/abi/webview2_abi.h"

namespace webview::webview2 {

// The loader functions of "WebView2Loader.dll" beside the program, looked up once per process.
// A missing library or function leaves its pointer null and `load_error` set.
struct LoaderFunctions {
  abi::CreateCoreWebView2EnvironmentWithOptionsFn create_environment = nullptr;
  abi::GetAvailableCoreWebView2BrowserVersionStringFn browser_version = nullptr;
  HRESULT load_error = S_OK;
};

const LoaderFunctions& loader_functions();

}  // namespace webview::webview2
