/*
 * Keeps the shared state of the fakes (call log, configured failures, withheld interface names,
 * live counts) with the helpers that read it, and runs queued work. deliver posts a heap-allocated
 * function to a hidden window of the calling thread, so the work runs once that thread pumps
 * messages. The foreign-release list stands apart behind a mutex because other threads may add to
 * it; the rest of the state has no lock.
 */
#include "tests/windows/fake_webview2/fake_core.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "base/utf16.h"
#include "tests/windows/published_ids/published_interface_ids.h"

namespace fake_webview2 {
namespace {

constexpr UINT kDeliverMessage = WM_APP + 77;

LRESULT CALLBACK delivery_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kDeliverMessage) {
    // Takes over the ownership deliver gave up, so the function is freed even if it throws.
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND delivery_window() {
  // Window messages go to the thread that made the window, so each thread needs its own. A second
  // thread's class registration fails as a duplicate, and window creation then uses the class
  // already registered.
  thread_local HWND window = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = delivery_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FakeWebViewDelivery";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"FakeWebViewDelivery", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
  }();
  return window;
}

}  // namespace

FakeState& state() {
  static FakeState s;
  return s;
}

// Line feeds are written as \n so that one call stays one line of the log.
void record(std::string entry) {
  std::string line;
  for (char c : entry) {
    if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  state().log.push_back(std::move(line));
}

HRESULT failure_of(const std::string& call) {
  auto it = state().failures.find(call);
  return it == state().failures.end() ? S_OK : it->second;
}

bool withheld(const std::string& name) {
  return state().withheld.count(name) != 0;
}

std::string narrow(const wchar_t* text) {
  return text ? base::wide_to_utf8(text) : "(null)";
}

// The receiver frees the copy with CoTaskMemFree; null means the allocation failed.
LPWSTR co_string(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) {
    text.copy(out, text.size());
    out[text.size()] = L'\0';
  }
  return out;
}

bool is_published(REFIID riid, const char* name) {
  const GUID* published = kivo::testing::published_iid(name);
  if (!published) {
    // A fake that offers an interface the table does not list is a fault of the fake.
    std::fprintf(stderr, "fake runtime: no published identifier for %s\n", name);
    return false;
  }
  return IsEqualIID(riid, *published) != FALSE;
}

namespace {
std::mutex foreign_mutex;
std::vector<std::string> foreign_releases;
}  // namespace

void record_foreign_release(const std::string& kind) {
  std::lock_guard lock(foreign_mutex);
  foreign_releases.push_back(kind);
}

std::vector<std::string> foreign_release_log() {
  std::lock_guard lock(foreign_mutex);
  return foreign_releases;
}

void clear_foreign_releases() {
  std::lock_guard lock(foreign_mutex);
  foreign_releases.clear();
}

void deliver(std::function<void()> work) {
  auto cell = std::make_unique<std::function<void()>>(std::move(work));
  // Ownership passes to the message only when posting worked; otherwise cell frees the work unrun.
  if (PostMessageW(delivery_window(), kDeliverMessage, 0, reinterpret_cast<LPARAM>(cell.get()))) {
    cell.release();
  }
}

}  // namespace fake_webview2
