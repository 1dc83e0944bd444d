// Parent hook, posted tasks, moving between parents, teardown and DPI, with real windows.
#include <gmock/gmock.h>

#include <thread>

#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/controller.h"
#include "webview/webview2/util.h"
#include "webview/webview2/window_integration.h"

namespace webview::webview2::testing {
namespace {

using ::testing::ElementsAre;

// Checks how hooks tie a web view's controller to real windows, using a fake runtime that logs
// controller calls as text. Setup builds a 400 by 300 parent with a small child container, creates
// a controller in it and clears the log, so a test starts with an empty one. The tests then send
// or post window messages and compare the log, reference counts or window state. Sent messages
// have taken effect when the call returns, while queued work waits until the test pumps messages
// on this thread.
class WindowIntegrationTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    parent = make_window(400, 300);
    container = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    // This local reference ends with setup, which leaves `hosted` to keep the environment alive.
    // The teardown test depends on that when it expects no live environment after the drop.
    auto env = ComPtr<abi::ICoreWebView2Environment>::adopt(fake().new_environment());
    auto controller = create_controller(env.get(), container, std::nullopt, false);
    ASSERT_TRUE(controller.has_value());
    hosted.controller = *controller;
    hosted.environment = env;
    hosted.parent.replace(parent);
    hosted.container = container;
    hosted.id = "main";
    fake().clear_log();
  }
  void TearDown() override {
    // This also runs after tests that have already dropped the web view or destroyed its
    // container, so a repeated drop has to be harmless.
    drop_webview(hosted);
    FakeRuntimeTest::TearDown();
  }
  RECT container_rect() {
    // Pumping first lets a resize that is still queued take effect before the rectangle is read.
    pump_pending();
    RECT r{};
    GetWindowRect(container, &r);
    // GetWindowRect answers in screen coordinates. Mapping the two corners makes them relative to
    // the container's current parent, so the same helper works after a move to another parent.
    MapWindowPoints(HWND_DESKTOP, GetParent(container), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  HWND parent = nullptr;
  HWND container = nullptr;
  HostedWebView hosted;
};

TEST_F(WindowIntegrationTest, ParentResizeFitsControllerAndContainer) {
  hook_parent_window(parent, hosted.controller.get());
  RECT client{};
  GetClientRect(parent, &client);
  // The width travels in the low word of the last argument and the height in the high word.
  // Sending instead of posting means the log is complete on return.
  SendMessageW(parent, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  EXPECT_THAT(calls(),
              ElementsAre("Controller.put_Bounds(0,0,400,300)", "Controller.get_ParentWindow"));
  RECT r = container_rect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
}

TEST_F(WindowIntegrationTest, MinimisingChangesNothing) {
  hook_parent_window(parent, hosted.controller.get());
  // A minimised window has an empty client area. Passing that size on would shrink the web view to
  // nothing.
  SendMessageW(parent, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(WindowIntegrationTest, MoveAndFocusMessagesReachTheController) {
  hook_parent_window(parent, hosted.controller.get());
  SendMessageW(parent, WM_MOVE, 0, 0);
  SendMessageW(parent, WM_MOVING, 0, 0);
  SendMessageW(parent, WM_SETFOCUS, 0, 0);
  SendMessageW(parent, WM_ENTERSIZEMOVE, 0, 0);
  // Both move messages end in a position notice, and both focus and the start of a size or move
  // loop end in MoveFocus, where 0 is the programmatic reason.
  EXPECT_THAT(calls(), ElementsAre("Controller.NotifyParentWindowPositionChanged",
                                   "Controller.NotifyParentWindowPositionChanged",
                                   "Controller.MoveFocus(0)", "Controller.MoveFocus(0)"));
}

TEST_F(WindowIntegrationTest, DestroyReleasesTheHooksReferenceOnce) {
  // Counts are compared relative to this one, because the fixture holds references of its own.
  ULONG before = ref_count(hosted.controller.get());
  hook_parent_window(parent, hosted.controller.get());
  EXPECT_EQ(ref_count(hosted.controller.get()), before + 1);
  SendMessageW(parent, WM_DESTROY, 0, 0);
  EXPECT_EQ(ref_count(hosted.controller.get()), before);
  // With the hook gone, a size message must not reach the controller and a detach message must not
  // release the hook's reference a second time.
  SendMessageW(parent, WM_SIZE, SIZE_RESTORED, 0);
  SendMessageW(parent, PARENT_DETACH_MESSAGE, 0, 0);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(ref_count(hosted.controller.get()), before);
}

TEST_F(WindowIntegrationTest, TeardownClosesDetachesAndReleasesEverything) {
  hook_parent_window(parent, hosted.controller.get());
  drop_webview(hosted);
  EXPECT_THAT(calls(), ElementsAre("Controller.Close"));
  EXPECT_FALSE(hosted.controller);
  // Messages left by the teardown are handled before live objects are counted, so a release that
  // happens during pumping is included.
  pump_pending();
  EXPECT_EQ(fake().live("Controller"), 0);
  EXPECT_EQ(fake().live("Environment"), 0);
  SendMessageW(parent, WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_THAT(calls(), ElementsAre("Controller.Close"));
}

TEST_F(WindowIntegrationTest, MoveToParentRehooksAndFillsTheNewParent) {
  hook_parent_window(parent, hosted.controller.get());
  HWND other = make_window(250, 150);
  auto moved = move_to_parent(hosted, other);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(GetParent(container), other);
  EXPECT_EQ(hosted.parent.get(), other);
  EXPECT_TRUE(called("Controller.put_Bounds(0,0,250,150)"));
  RECT r = container_rect();
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 150);
  fake().clear_log();
  // The hook was installed on the old parent at the start, so silence here proves that the move
  // took it off.
  SendMessageW(parent, WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_TRUE(calls().empty()) << "the old parent must no longer reach the web view";
  // The test never hooks this window itself. The logged call therefore shows that the move
  // installed the hook.
  SendMessageW(other, WM_MOVE, 0, 0);
  EXPECT_THAT(calls(), ElementsAre("Controller.NotifyParentWindowPositionChanged"));
}

TEST_F(WindowIntegrationTest, MoveToParentReportsAFailingBoundsCall) {
  // The bounds call fails after the container has changed parents, so an error from the move does
  // not mean that nothing changed.
  fake().fail("Controller.put_Bounds", E_ABORT);
  HWND other = make_window(50, 50);
  auto moved = move_to_parent(hosted, other);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(GetParent(container), other) << "the move itself stays done";
}

TEST_F(WindowIntegrationTest, TaskPostedFromAWorkerRunsOnceOnTheUserInterfaceThread) {
  install_posted_task_hook(container);
  DWORD ui = GetCurrentThreadId();
  int runs = 0;
  DWORD ran_on = 0;
  std::thread worker([&] {
    post_task(container, [&] {
      ++runs;
      ran_on = GetCurrentThreadId();
    });
  });
  // After the join the task is surely queued, so a count of zero shows that it waits and is not
  // merely late. The counters need no lock, since the task runs on this thread.
  worker.join();
  EXPECT_EQ(runs, 0) << "the task must wait for the user-interface thread";
  ASSERT_TRUE(pump_until([&] { return runs > 0; }));
  // One more pump gives a task that was queued twice the chance to show itself.
  pump_pending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, ui);
}

TEST_F(WindowIntegrationTest, ExecMessageIsHandledAndOtherMessagesPassOn) {
  install_posted_task_hook(container);
  bool ran = false;
  // The message carries a raw pointer to the task. `release` gives up ownership here, so the test
  // does not free it after sending.
  auto task = std::make_unique<PostedTask>([&] { ran = true; });
  LRESULT result =
      SendMessageW(container, exec_message_id(), reinterpret_cast<WPARAM>(task.release()), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(result, 0);
  // Setting and reading the text are window messages too. They work only if the hook hands them on
  // to the static control's own procedure.
  SetWindowTextW(container, L"still a static");
  wchar_t text[32]{};
  GetWindowTextW(container, text, 32);
  EXPECT_STREQ(text, L"still a static");
}

TEST_F(WindowIntegrationTest, TasksQueuedForADestroyedContainerAreReleasedUnrun) {
  install_posted_task_hook(container);
  auto held = std::make_shared<int>(0);
  bool ran = false;
  // The shared pointer is a witness for the task's life: one owner is the test and one the task's
  // copy, which makes two. Back at one, the task has been destroyed.
  post_task(container, [held, &ran] { ran = true; });
  EXPECT_EQ(held.use_count(), 2);
  // Nothing has been pumped since the post, so the task is still queued when its window goes.
  DestroyWindow(container);
  pump_pending();
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1);
}

TEST_F(WindowIntegrationTest, ExecMessageNumberIsSharedByEveryThread) {
  UINT here = exec_message_id();
  UINT there = 0;
  std::thread([&] { there = exec_message_id(); }).join();
  EXPECT_NE(here, 0u);
  EXPECT_EQ(here, there);
  EXPECT_EQ(here, RegisterWindowMessageA("Webhost::ExecMsg"));
}

TEST_F(WindowIntegrationTest, ContainerFocusGoesToTheEnginesWindow) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // Unlike the fixture's plain static container, this window uses the container procedure under
  // test.
  wc.lpfnWndProc = container_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KivoTestContainer";
  RegisterClassExW(&wc);
  HWND holder = CreateWindowExW(0, L"KivoTestContainer", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                                parent, nullptr, wc.hInstance, nullptr);
  HWND engine = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, holder,
                                nullptr, wc.hInstance, nullptr);
  ShowWindow(parent, SW_SHOW);
  // SetFocus delivers WM_SETFOCUS to the holder before it returns, and the holder's procedure
  // passes the focus to its child, so the result can be read at once.
  SetFocus(holder);
  EXPECT_EQ(GetFocus(), engine);
}

TEST_F(WindowIntegrationTest, DpiLookupAnswersTheWindowsDpi) {
  UINT dpi = window_dpi(parent);
  auto get_dpi_for_window = reinterpret_cast<UINT(WINAPI*)(HWND)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  ASSERT_NE(get_dpi_for_window, nullptr);
  UINT expected = get_dpi_for_window(parent);
  // The system answers 0 when it cannot tell the window's DPI, and then 96, the unscaled value, is
  // expected.
  EXPECT_EQ(dpi, expected == 0 ? 96u : expected);
  EXPECT_GT(dpi, 0u);
}

}  // namespace
}  // namespace webview::webview2::testing
