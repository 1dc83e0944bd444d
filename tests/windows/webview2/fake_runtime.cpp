/*
 * Gives the tests a fixture around a fake WebView2 runtime that lives in a separately loaded
 * library. The library's function table is fetched once and then shared: the fixture resets the
 * fake through it before a test, and tests use it to inject failures and raise events. What the
 * host code called comes back as a text log, split into lines for comparison. Work that arrives
 * through the thread's message queue moves on only while a test pumps, and setup, pumping and
 * teardown must share one thread.
 */
#include "tests/windows/webview2/fake_runtime.h"

#include <ole2.h>

#include <sstream>

namespace webview::webview2::testing {
namespace {

LRESULT CALLBACK test_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// The lines of a text the fake hands out through a (buffer, capacity) reader.
std::vector<std::string> lines_of(size_t (*read)(char*, size_t)) {
  // A call without a buffer gives the length without the terminator; one extra byte makes room for
  // it and is trimmed off afterwards.
  size_t n = read(nullptr, 0);
  std::string text(n + 1, '\0');
  read(text.data(), text.size());
  text.resize(n);
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

}  // namespace

const FakeApi& fake() {
  // The static is initialised once, so a failed load is remembered and later calls throw as well.
  // The module is not freed, which keeps the table pointer valid.
  static const FakeApi* api = [] {
    HMODULE module = LoadLibraryW(L"WebView2Loader.dll");
    if (!module) return static_cast<const FakeApi*>(nullptr);
    auto get = reinterpret_cast<const FakeApi* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "fake_api")));
    return get ? get() : nullptr;
  }();
  if (!api) throw std::runtime_error("fake runtime not found beside the test program");
  return *api;
}

void FakeRuntimeTest::SetUp() {
  OleInitialize(nullptr);
  fake().reset();
  // Messages left over from an earlier test would otherwise be dispatched in the middle of this
  // one.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
}

void FakeRuntimeTest::TearDown() {
  for (HWND w : windows_)
    DestroyWindow(w);
  // Tasks still queued run here, while OLE is still initialised.
  pump_pending();
  OleUninitialize();
}

std::vector<std::string> FakeRuntimeTest::calls() const {
  return lines_of(fake().call_log);
}

std::vector<std::string> FakeRuntimeTest::calls_of(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& c : calls()) {
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

bool FakeRuntimeTest::called(const std::string& entry) const {
  return index_of(entry) >= 0;
}

int FakeRuntimeTest::index_of(const std::string& entry) const {
  auto all = calls();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == entry) return static_cast<int>(i);
    if (!entry.empty() && entry.back() == '(' && all[i].rfind(entry, 0) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

HWND FakeRuntimeTest::make_window(int width, int height) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = test_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KivoTestParent";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // The adjusted rectangle grows outwards and its left and top may turn negative, so the outer
  // size is taken as a difference.
  RECT rect{0, 0, width, height};
  AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND window = CreateWindowExW(0, L"KivoTestParent", L"parent", WS_OVERLAPPEDWINDOW, 0, 0,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  windows_.push_back(window);
  return window;
}

bool FakeRuntimeTest::pump_until(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The limit is tested between drains of the queue, so one long dispatch can overrun it.
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!done()) Sleep(1);
  }
  return true;
}

void FakeRuntimeTest::pump_pending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::vector<std::string> foreign_releases() {
  return lines_of(fake().foreign_releases);
}

ULONG ref_count(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace webview::webview2::testing
