#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/native/com_ptr.h"
#include "tests/windows/fake_webview2/fake_api.h"
#include "webview/webview2/abi/webview2_abi.h"

namespace webview::webview2::testing {

// The fake runtime's control surface, from the loader library beside the test program (the
// same module the host loads).
const FakeApi& fake();

// Every test starts from a fresh fake runtime with COM and OLE set up on this thread.
class FakeRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The calls the host made, in order.
  std::vector<std::string> calls() const;
  // Calls starting with `prefix`, in order.
  std::vector<std::string> calls_of(const std::string& prefix) const;
  bool called(const std::string& entry) const;
  // Index of the first call equal to `entry` (or starting with it when it ends in '('),
  // or -1.
  int index_of(const std::string& entry) const;

  // A top-level window with the given client size; destroyed at teardown.
  HWND make_window(int width, int height);
  // Dispatches the thread's messages until `done` holds or the time runs out.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  void pump_pending();

  std::vector<HWND> windows_;
};

// The kinds of fake objects released off the thread that made them, since the last reset.
std::vector<std::string> foreign_releases();

// Ref count of a COM object, read through AddRef/Release.
ULONG ref_count(IUnknown* object);

}  // namespace webview::webview2::testing
