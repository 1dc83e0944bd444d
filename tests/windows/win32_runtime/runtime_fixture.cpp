/*
 * Gives a test a fresh runtime on top of the fake engine's fixture and drives its loop under a
 * time limit. A test calls run, and inside the first pass it opens windows and asks the loop to
 * end. The free functions build window definitions and read a window's size and text back through
 * plain Win32 calls.
 */
#include "tests/windows/win32_runtime/runtime_fixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace hostkit::win32::testing {

void Win32RuntimeTest::SetUp() {
  FakeRuntimeTest::SetUp();
  runtime = std::make_unique<Win32Runtime>();
}

void Win32RuntimeTest::TearDown() {
  runtime.reset();
  FakeRuntimeTest::TearDown();
}

int Win32RuntimeTest::run(std::function<void()> first_pass, RuntimeCallbacks callbacks,
                          std::chrono::milliseconds limit) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  Win32Runtime* loop = runtime.get();
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate is checked before waiting, so a loop that ended early is not missed; false
    // means the limit passed with done still unset.
    if (!ended.wait_for(lock, limit, [&] { return done; })) loop->request_exit(99);
  });
  const int code = runtime->run(std::move(callbacks), std::move(first_pass));
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_all();
  // The thread refers to this function's locals, so it must finish before they go away.
  watchdog.join();
  return code;
}

HWND Win32RuntimeTest::open_window(WindowDefinition definition, const std::string& url) {
  webview::WebViewOptions options;
  options.start_url = url;
  const std::string label = definition.label;
  auto created = runtime->create_window(definition, std::move(options));
  EXPECT_TRUE(created.has_value()) << (created ? "" : created.error());
  return runtime->native_window(label);
}

WindowDefinition window_definition(const std::string& label, double width, double height) {
  WindowDefinition definition;
  definition.label = label;
  definition.title = "window " + label;
  definition.width = width;
  definition.height = height;
  return definition;
}

SIZE client_size(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::wstring window_text(HWND window) {
  wchar_t buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

}  // namespace hostkit::win32::testing
