#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "base/native/com_ptr.h"
#include "webview/webview2/abi/webview2_abi.h"
#include "webview/webview_error.h"
#include "webview/webview_options.h"

namespace webview::webview2 {

using base::native::ComPtr;

// Handler objects of the page events; each is registered once and kept by the engine.
ComPtr<abi::ICoreWebView2WindowCloseRequestedEventHandler> close_requested_handler(HWND container);
ComPtr<abi::ICoreWebView2DocumentTitleChangedEventHandler> title_changed_handler(
    TitleHandler on_title);
ComPtr<abi::ICoreWebView2ContentLoadingEventHandler> content_loading_handler(
    std::shared_ptr<LoadHandler> on_load);
ComPtr<abi::ICoreWebView2NavigationCompletedEventHandler> navigation_completed_handler(
    std::shared_ptr<LoadHandler> on_load);
ComPtr<abi::ICoreWebView2NavigationStartingEventHandler> navigation_starting_handler(
    NavigateHandler on_navigate);
ComPtr<abi::ICoreWebView2NewWindowRequestedEventHandler> new_window_handler(
    ComPtr<abi::ICoreWebView2Environment> environment, std::shared_ptr<PopupHandler> on_popup,
    HWND container);
ComPtr<abi::ICoreWebView2DownloadStartingEventHandler> download_starting_handler(
    std::shared_ptr<DownloadDoneHandler> on_done, DownloadStartHandler on_start);
ComPtr<abi::ICoreWebView2PermissionRequestedEventHandler> permission_requested_handler();

// The destination written back to the engine: a verbatim drive path loses its prefix when the
// plain form means the same file.
std::wstring simplify_download_path(const std::wstring& path);

// Loads every entry of the folder as a browser extension.
std::expected<void, WebViewError> load_browser_extensions(abi::ICoreWebView2* webview,
                                                          const std::filesystem::path& folder);

}  // namespace webview::webview2
