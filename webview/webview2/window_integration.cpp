/*
 * Ties the hosted web view to two windows by subclassing them. The hook on the parent forwards
 * moves, resizes and focus to the controller and owns a heap cell that holds the controller
 * reference. The hook on the container runs tasks that post_task sends as heap pointers in a
 * registered message. move_to_parent changes the parent and must let the old hook free its cell
 * before that hook is removed.
 */
#include "webview/webview2/window_integration.h"

#include <commctrl.h>

#include <memory>

#include "base/callback_firewall.h"
#include "webview/webview2/controller.h"
#include "webview/webview2/ui_thread_release.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {
namespace {

// The parent hook's reference data: one counted reference to the controller.
struct ParentHookCell {
  // Called without a null check by the hook, so hook_parent_window needs a real controller.
  ComPtr<abi::ICoreWebView2Controller> controller;
};

// Only observes: the hook passes the message on to DefSubclassProc afterwards, whatever happens
// here.
void parent_hook_handle(HWND window, UINT message, WPARAM wparam, DWORD_PTR data) {
  auto* cell = reinterpret_cast<ParentHookCell*>(data);
  switch (message) {
    case WM_DESTROY:
    case PARENT_DETACH_MESSAGE:
      std::unique_ptr<ParentHookCell>{cell};
      // Installing the same procedure and id again only replaces the reference data. With 0 there,
      // later messages such as WM_NCDESTROY skip the handler instead of reaching the freed cell.
      SetWindowSubclass(window, webview_parent_window_hook, PARENT_HOOK_ID, 0);
      break;
    case WM_MOVE:
    case WM_MOVING:
      cell->controller->NotifyParentWindowPositionChanged();
      break;
    case WM_SIZE: {
      // A minimized window has no useful client area, so the web view keeps its last bounds.
      if (wparam == SIZE_MINIMIZED) break;
      RECT rect{};
      if (!GetClientRect(window, &rect)) break;
      LONG width = rect.right - rect.left;
      LONG height = rect.bottom - rect.top;
      cell->controller->put_Bounds(RECT{0, 0, width, height});
      HWND container = nullptr;
      if (SUCCEEDED(cell->controller->get_ParentWindow(&container))) {
        (void)resize_container(container, width, height);
      }
      break;
    }
    case WM_SETFOCUS:
    case WM_ENTERSIZEMOVE:
      cell->controller->MoveFocus(abi::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    default:
      break;
  }
}

}  // namespace

LRESULT CALLBACK container_window_proc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept {
  try {
    if (message == WM_SETFOCUS) {
      // The container shows nothing to type into itself, so focus goes on to its first child.
      if (HWND child = GetWindow(window, GW_CHILD)) SetFocus(child);
    }
    return DefWindowProcW(window, message, wparam, lparam);
  } catch (...) {
    return 0;
  }
}

// The window takes over the cell on success and frees it on WM_DESTROY or PARENT_DETACH_MESSAGE.
// Subclassing does not work across threads, so call this on the parent's own thread.
BOOL hook_parent_window(HWND parent, abi::ICoreWebView2Controller* controller) {
  auto cell = std::make_unique<ParentHookCell>();
  cell->controller = ComPtr<abi::ICoreWebView2Controller>::add_ref(controller);
  BOOL ok = SetWindowSubclass(parent, webview_parent_window_hook, PARENT_HOOK_ID,
                              reinterpret_cast<DWORD_PTR>(cell.get()));
  // A hook that was not installed cannot own the cell.
  if (ok) cell.release();
  return ok;
}

LRESULT CALLBACK webview_parent_window_hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR /*id*/, DWORD_PTR data) noexcept {
  // Nothing crosses the message dispatch.
  base::callback_firewall("webview2", "parent window message", [&] {
    if (data != 0) parent_hook_handle(window, message, wparam, data);
  });
  return DefSubclassProc(window, message, wparam, lparam);
}

UINT exec_message_id() {
  static const UINT id = RegisterWindowMessageA("Webhost::ExecMsg");
  return id;
}

BOOL install_posted_task_hook(HWND container) {
  return SetWindowSubclass(container, posted_task_window_hook, POSTED_TASK_HOOK_ID, 0);
}

LRESULT CALLBACK posted_task_window_hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR /*id*/, DWORD_PTR /*data*/) noexcept {
  UINT exec = exec_message_id();
  if (message == WM_NCDESTROY && exec != 0) {
    // Tasks still queued for a window that is going away can never run: release what they
    // hold instead of leaking it.
    MSG queued;
    while (PeekMessageW(&queued, window, exec, exec, PM_REMOVE)) {
      std::unique_ptr<PostedTask> task(reinterpret_cast<PostedTask*>(queued.wParam));
    }
    // WM_NCDESTROY is the last message the window gets, so the hook must go now; the message
    // itself still continues to DefSubclassProc below.
    RemoveWindowSubclass(window, posted_task_window_hook, POSTED_TASK_HOOK_ID);
  }
  // A failed registration (0) must not turn ordinary messages numbered 0 into tasks.
  if (exec == 0 || message != exec) return DefSubclassProc(window, message, wparam, lparam);
  // A failing task ends here; the message dispatch never sees it.
  base::callback_firewall("webview2", "posted task", [&] {
    // Ownership is taken before the call, so a task that throws is still freed.
    std::unique_ptr<PostedTask> task(reinterpret_cast<PostedTask*>(wparam));
    if (task && *task) (*task)();
    task.reset();
    release_pending_references();
  });
  RedrawWindow(window, nullptr, nullptr, RDW_INTERNALPAINT);
  return 0;
}

void post_task(HWND container, PostedTask task) {
  UINT exec = exec_message_id();
  if (exec == 0) return;
  auto cell = std::make_unique<PostedTask>(std::move(task));
  // The receiving thread may have run and deleted the task before release() is reached; that is
  // harmless, because release() only forgets the pointer without touching the task.
  if (PostMessageW(container, exec, reinterpret_cast<WPARAM>(cell.get()), 0)) cell.release();
}

std::expected<void, WebViewError> move_to_parent(HostedWebView& webview, HWND new_parent) {
  // Clears any stale code, so a null result without an error of its own gives the empty Windows
  // error.
  SetLastError(0);
  if (!SetParent(webview.container, new_parent)) return std::unexpected(last_win32_error());
  HWND old_parent = webview.parent.get();
  // SendMessageW returns only after the old hook has freed its cell. Removing the subclass first
  // would leave nobody to free it, and the controller reference would leak.
  SendMessageW(old_parent, PARENT_DETACH_MESSAGE, 0, 0);
  RemoveWindowSubclass(old_parent, webview_parent_window_hook, PARENT_HOOK_ID);
  hook_parent_window(new_parent, webview.controller.get());
  // The recorded parent changes before the resize, so an error returned below still leaves the web
  // view under the new parent.
  webview.parent.replace(new_parent);
  RECT rect{};
  SetLastError(0);
  if (!GetClientRect(new_parent, &rect)) return std::unexpected(last_win32_error());
  LONG width = rect.right - rect.left;
  LONG height = rect.bottom - rect.top;
  if (HRESULT hr = webview.controller->put_Bounds(RECT{0, 0, width, height}); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  if (auto resized = resize_container(webview.container, width, height); !resized) {
    return std::unexpected(resized.error());
  }
  return {};
}

}  // namespace webview::webview2
