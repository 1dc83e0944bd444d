/*
 * Makes sure COM references are released on the thread that owns them. Another thread queues its
 * reference under the owner's thread id and posts a message to the owner's hidden window, whose
 * procedure empties the queue. One mutex guards both the queues and the window table.
 */
#include "webview/webview2/ui_thread_release.h"

#include <map>
#include <mutex>
#include <vector>

namespace webview::webview2 {
namespace {

constexpr const wchar_t* RELEASE_WINDOW_CLASS = L"WebhostReleaseQueue";

struct ReleaseQueues {
  std::mutex mutex;
  // Keyed by owner thread id. An entry may exist before its thread has a window and then waits for
  // that thread's next release_pending_references.
  std::map<DWORD, std::vector<ComPtr<IUnknown>>> pending;
  std::map<DWORD, HWND> windows;
};

ReleaseQueues& queues() {
  static ReleaseQueues q;
  return q;
}

UINT release_message() {
  static const UINT id = RegisterWindowMessageW(L"Webhost::ReleaseQueue");
  return id;
}

LRESULT CALLBACK release_window_proc(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
  // Registration yields 0 on failure, which equals WM_NULL, so the zero test keeps ordinary null
  // messages from matching.
  if (message != 0 && message == release_message()) {
    release_pending_references();
    return 0;
  }
  if (message == WM_DESTROY) {
    // The thread is ending or the window goes: later releases must not wake a stale handle.
    ReleaseQueues& q = queues();
    std::lock_guard lock(q.mutex);
    auto found = q.windows.find(GetCurrentThreadId());
    if (found != q.windows.end() && found->second == window) q.windows.erase(found);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void prepare_thread_for_releases() {
  // Picks up references queued before this thread had a window; a repeated call does this and then
  // stops at the table lookup.
  release_pending_references();
  ReleaseQueues& q = queues();
  const DWORD self = GetCurrentThreadId();
  {
    std::lock_guard lock(q.mutex);
    if (q.windows.contains(self)) return;
  }
  // The window class is shared by the whole process, so it is registered once, and one that
  // already exists counts as success.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = release_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = RELEASE_WINDOW_CLASS;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return;
  // A message-only window is invisible, and its posted messages are handled only while the owner
  // thread runs a message loop.
  HWND window = CreateWindowExW(0, RELEASE_WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return;
  std::lock_guard lock(q.mutex);
  q.windows[self] = window;
}

void release_on_thread(DWORD owner, ComPtr<IUnknown> reference) {
  if (!reference) return;
  if (owner == GetCurrentThreadId()) {
    reference.reset();
    return;
  }
  ReleaseQueues& q = queues();
  HWND wake = nullptr;
  {
    std::lock_guard lock(q.mutex);
    q.pending[owner].push_back(std::move(reference));
    auto found = q.windows.find(owner);
    if (found != q.windows.end()) wake = found->second;
  }
  // A failed post leaves the reference queued for the owner's next chance to empty the queue.
  if (wake != nullptr && release_message() != 0) PostMessageW(wake, release_message(), 0, 0);
}

void release_pending_references() {
  std::vector<ComPtr<IUnknown>> mine;
  {
    ReleaseQueues& q = queues();
    std::lock_guard lock(q.mutex);
    auto found = q.pending.find(GetCurrentThreadId());
    if (found == q.pending.end()) return;
    mine = std::move(found->second);
    q.pending.erase(found);
  }
  // Released outside the lock: a release may run code that queues another one.
  mine.clear();
}

}  // namespace webview::webview2
