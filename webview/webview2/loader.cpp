#include "webview/webview2/loader.h"

#include <mutex>
#include <string>

#include "base/user_folders.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {
namespace {

// The loader is taken from the program's own folder only, never from the search path, so
// a library of that name planted in the working directory is never loaded; without a known
// folder there is no loader.
LoaderFunctions load() {
  LoaderFunctions out;
  const auto folder = base::program_folder();
  HMODULE module =
      folder ? LoadLibraryW((*folder / L"WebView2Loader.dll").wstring().c_str()) : nullptr;
  if (!module) {
    HRESULT hr = folder ? last_error_hresult() : S_OK;
    out.load_error = hr == S_OK ? HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) : hr;
    return out;
  }
  out.create_environment = reinterpret_cast<abi::CreateCoreWebView2EnvironmentWithOptionsFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  out.browser_version =
      reinterpret_cast<abi::GetAvailableCoreWebView2BrowserVersionStringFn>(reinterpret_cast<void*>(
          GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!out.create_environment || !out.browser_version) {
    out.load_error = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  return out;
}

}  // namespace

const LoaderFunctions& loader_functions() {
  static const LoaderFunctions functions = load();
  return functions;
}

}  // namespace webview::webview2
