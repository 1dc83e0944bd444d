#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/runtime/win32/win32_runtime.h"
#include "tests/windows/webview2/fake_runtime.h"

namespace hostkit::win32::testing {

// A Win32 runtime whose loop runs on the test's thread, with web views from the fake engine.
class Win32RuntimeTest : public webview::webview2::testing::FakeRuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the loop with `first_pass`; a loop still running after the time limit is ended with
  // code 99 so that a fault fails the test instead of hanging it.
  int run(std::function<void()> first_pass, RuntimeCallbacks callbacks = {},
          std::chrono::milliseconds limit = std::chrono::milliseconds(15000));

  // Creates a window whose web view starts at `url`; fails the test when it cannot.
  HWND open_window(WindowDefinition definition, const std::string& url = "about:blank");

  std::unique_ptr<Win32Runtime> runtime;
};

// A definition with a label, a title and a size.
WindowDefinition window_definition(const std::string& label, double width = 640,
                                   double height = 480);

// The client size of a window in pixels.
SIZE client_size(HWND window);

// The text of a window.
std::wstring window_text(HWND window);

}  // namespace hostkit::win32::testing
