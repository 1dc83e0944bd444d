#pragma once

#include <windows.h>

#include <expected>
#include <functional>

#include "webview/webview2/abi/webview2_abi.h"
#include "webview/webview2/hosted_webview.h"
#include "webview/webview_error.h"

namespace webview::webview2 {

inline constexpr UINT_PTR PARENT_HOOK_ID = WM_USER + 100;
inline constexpr UINT PARENT_DETACH_MESSAGE = WM_USER + 101;
inline constexpr UINT_PTR POSTED_TASK_HOOK_ID = WM_USER + 102;
inline constexpr UINT DEFAULT_DPI = 96;

// One-shot work carried to the user-interface thread in the exec message.
using PostedTask = std::move_only_function<void()>;

LRESULT CALLBACK container_window_proc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept;

BOOL hook_parent_window(HWND parent, abi::ICoreWebView2Controller* controller);
LRESULT CALLBACK webview_parent_window_hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR id, DWORD_PTR data) noexcept;

// The number of "Webhost::ExecMsg", registered once per process (0 if registration failed).
UINT exec_message_id();
BOOL install_posted_task_hook(HWND container);
LRESULT CALLBACK posted_task_window_hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR id, DWORD_PTR data) noexcept;
// Hands the task to the container's thread; callable from any thread. When the message cannot
// be posted the task is destroyed unrun, which releases what it holds.
void post_task(HWND container, PostedTask task);

std::expected<void, WebViewError> move_to_parent(HostedWebView& webview, HWND new_parent);

}  // namespace webview::webview2
