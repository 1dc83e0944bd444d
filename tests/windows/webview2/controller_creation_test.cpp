// Runtime version query, message-pumping waits and controller creation against the fake
// runtime.
#include <gmock/gmock.h>

#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/controller.h"
#include "webview/webview2/runtime_version.h"

namespace webview::webview2::testing {
namespace {

using ::testing::ElementsAre;

// Runs the version query, the waits and controller creation against a scripted runtime and checks
// both the result and the trail of calls it logged. A test first sets up the fake (a version text,
// a withheld interface, a failing call, a way of completing), then calls the code under test, then
// inspects the outcome, the log or the number of live objects. The waits share the thread's
// message queue with the test, so messages are posted before the wait starts. The small helpers
// unpack the nested error so that tests can compare a Windows code or an error kind.
const WebView2BindingError* binding(const WebViewError& error) {
  auto* wv2 = error.get_if<WebViewError::WebView2Error>();
  return wv2 ? &wv2->error : nullptr;
}

// Falls back to 1, the value of S_FALSE, when the error is not a Windows one. That is a success
// code, so it cannot match the failure codes the tests expect.
HRESULT hresult_of(const WebViewError& error) {
  auto* b = binding(error);
  if (!b) return 1;
  auto* w = std::get_if<WebView2BindingError::WindowsError>(&b->kind);
  return w ? static_cast<HRESULT>(w->hresult) : 1;
}

// An error from outside the WebView2 binding gives false rather than failing on a null pointer.
template <typename Kind>
bool is_kind(const WebViewError& error) {
  auto* b = binding(error);
  return b && std::holds_alternative<Kind>(b->kind);
}

class RuntimeVersionTest : public FakeRuntimeTest {};

TEST_F(RuntimeVersionTest, AnswersTheLoadersTextAskingWithoutAFolder) {
  // The text ends in a non-ASCII letter to check the conversion from UTF-16: U+00E9 has to come
  // out as the two UTF-8 bytes C3 A9.
  fake().set_version(L"120.0.1\u00e9", S_OK);
  auto version = query_webview_runtime_version();
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, "120.0.1\xc3\xa9");
  EXPECT_THAT(calls(), ElementsAre("Loader.GetAvailableCoreWebView2BrowserVersionString(null)"));
}

TEST_F(RuntimeVersionTest, FailureCarriesTheLoadersCodeAndNullTextIsEmpty) {
  // A text is supplied together with the failing code, so the test also shows that the code
  // decides and the text is ignored.
  fake().set_version(L"x", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  auto failed = query_webview_runtime_version();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(hresult_of(failed.error()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

  // Success with a null text is a valid answer and becomes an empty string, not an error.
  fake().set_version(nullptr, S_OK);
  auto empty = query_webview_runtime_version();
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
}

class WaitTest : public FakeRuntimeTest {};
using Channel = ResultChannel<Outcome<int>>;

TEST_F(WaitTest, OutcomeSentBeforeTheWaitIsReturnedWithoutTouchingTheQueue) {
  auto [sender, receiver] = Channel::make();
  sender.send(Outcome<int>(7));
  // A thread message has no window, so a wait that pumped here would take it off the queue and
  // lose it. It must still be there afterwards, because the outcome is already in the channel.
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 5, 0, 0);
  auto result = wait_pumping_messages<int>(std::move(receiver));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 7);
  MSG msg;
  // PM_REMOVE also takes the message out, so it does not stay behind on this thread's queue.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 5, WM_APP + 5, PM_REMOVE))
      << "the queued message was retrieved by the wait";
}

TEST_F(WaitTest, QuitEndsTheWaitAndIsConsumed) {
  auto [sender, receiver] = Channel::make();
  // The sender stays alive and silent, so the quit request is the only thing that can end this
  // wait.
  PostQuitMessage(0);
  auto result = wait_pumping_messages<int>(std::move(receiver));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(is_kind<WebView2BindingError::TaskCanceled>(result.error()));
  EXPECT_EQ(webview_error_display(result.error()), "WebView2 error: TaskCanceled");
  MSG msg;
  // A WM_QUIT left pending would cut short the next wait on this thread.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The receiver was moved into the wait and is gone, so nobody can take this outcome. A value in
  // send's result is the undelivered outcome handed back.
  EXPECT_TRUE(sender.send(Outcome<int>(1)).has_value()) << "a late send must come back";
}

TEST_F(WaitTest, LostSenderEndsTheWait) {
  auto [sender, receiver] = Channel::make();
  { auto gone = std::move(sender); }
  // The sender died in the inner scope without sending. The wait has to notice this, since no
  // message will ever arrive to wake it, and it reports SendError, distinct from the TaskCanceled
  // of a quit.
  auto result = wait_pumping_messages<int>(std::move(receiver));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(is_kind<WebView2BindingError::SendError>(result.error()));
}

class ControllerCreationTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    // adopt takes over the reference that new_environment hands out, without adding another.
    environment = ComPtr<abi::ICoreWebView2Environment>::adopt(fake().new_environment());
    container = make_window(300, 200);
  }
  ComPtr<abi::ICoreWebView2Environment> environment;
  HWND container = nullptr;
};

TEST_F(ControllerCreationTest, OptionsPathSetsOpaqueColourAndPrivateModeExplicitly) {
  // Alpha 128 is logged as 255: a partly transparent colour is made opaque, and the log prints
  // alpha first. ElementsAre also fixes the order, because the options must be filled in before
  // the controller is created from them. Private mode is written even when it is false.
  auto controller = create_controller(environment.get(), container, Rgba{1, 2, 3, 128}, false);
  ASSERT_TRUE(controller.has_value());
  EXPECT_THAT(calls(), ElementsAre("Environment.CreateCoreWebView2ControllerOptions",
                                   "ControllerOptions.put_DefaultBackgroundColor(255,1,2,3)",
                                   "ControllerOptions.put_IsInPrivateModeEnabled(0)",
                                   "Environment.CreateCoreWebView2ControllerWithOptions"));
}

TEST_F(ControllerCreationTest, TransparentColourKeepsAlphaZero) {
  // Alpha 0 is the exception to the rounding up to 255, so full transparency survives.
  ASSERT_TRUE(create_controller(environment.get(), container, Rgba{0, 0, 0, 0}, true));
  EXPECT_TRUE(called("ControllerOptions.put_DefaultBackgroundColor(0,0,0,0)"));
  EXPECT_TRUE(called("ControllerOptions.put_IsInPrivateModeEnabled(1)"));
}

TEST_F(ControllerCreationTest, MissingOptions3SkipsTheColourSilently) {
  // The background colour is put through this interface. Without it creation must still succeed,
  // only without the colour.
  fake().withhold("ControllerOptions3");
  ASSERT_TRUE(create_controller(environment.get(), container, Rgba{1, 2, 3, 4}, false));
  EXPECT_TRUE(calls_of("ControllerOptions.put_DefaultBackgroundColor").empty());
}

TEST_F(ControllerCreationTest, WithoutEnvironment10ThePlainCallIsUsed) {
  // Without this interface there is no options object, so the log holds the plain call alone and
  // neither the colour nor the private mode flag is put.
  fake().withhold("Environment10");
  auto controller = create_controller(environment.get(), container, Rgba{1, 2, 3, 4}, true);
  ASSERT_TRUE(controller.has_value());
  EXPECT_THAT(calls(), ElementsAre("Environment.CreateCoreWebView2Controller"));
}

TEST_F(ControllerCreationTest, CompletionOutcomes) {
  // One scripted completion: the code passed to the handler, whether the object is null (1) or
  // real (0), and the code the caller should see.
  struct Case {
    HRESULT code;
    int null_object;
    HRESULT expected;  // S_OK: success
  };
  // A failing code wins even though an object comes with it, success without an object turns into
  // E_POINTER, and S_FALSE counts as success because it is not a failure code.
  for (Case c : {Case{E_ACCESSDENIED, 0, E_ACCESSDENIED}, Case{S_OK, 1, E_POINTER},
                 Case{S_FALSE, 0, S_OK}}) {
    fake().set_creation("controller", FAKE_CREATE_COMPLETE, c.code, c.null_object);
    auto controller = create_controller(environment.get(), container, std::nullopt, false);
    if (c.expected == S_OK) {
      EXPECT_TRUE(controller.has_value()) << std::hex << c.code;
    } else {
      ASSERT_FALSE(controller.has_value());
      EXPECT_EQ(hresult_of(controller.error()), c.expected);
    }
  }
  // Lets queued work finish before counting. The controller of the S_FALSE pass was local to the
  // loop body, so it must be gone as well.
  pump_pending();
  EXPECT_EQ(fake().live("Controller"), 0) << "a failed completion must release its object";
}

TEST_F(ControllerCreationTest, FailingStartIsReportedWithoutWaiting) {
  // The start call itself fails here, so its code must come back directly.
  fake().fail("Environment.CreateCoreWebView2ControllerWithOptions", E_OUTOFMEMORY);
  auto controller = create_controller(environment.get(), container, std::nullopt, false);
  ASSERT_FALSE(controller.has_value());
  EXPECT_EQ(hresult_of(controller.error()), E_OUTOFMEMORY);
}

TEST_F(ControllerCreationTest, QuitDuringCreationCancelsAndTheLateControllerIsReleased) {
  // The completion is held back until complete_held, so the quit posted next is what ends the
  // wait.
  fake().set_creation("controller", FAKE_CREATE_HOLD, S_OK, 0);
  PostQuitMessage(0);
  auto controller = create_controller(environment.get(), container, std::nullopt, false);
  ASSERT_FALSE(controller.has_value());
  EXPECT_TRUE(is_kind<WebView2BindingError::TaskCanceled>(controller.error()));
  // The completion now runs with no receiver left. The handler answers E_UNEXPECTED and must let
  // go of the controller it was given, which the live count confirms.
  EXPECT_EQ(fake().complete_held("controller"), E_UNEXPECTED);
  EXPECT_EQ(fake().live("Controller"), 0);
}

TEST_F(ControllerCreationTest, HandlerReleasedUncalledEndsTheWait) {
  // The handler owns the sender, so releasing it uncalled destroys the sender and ends the wait as
  // in LostSenderEndsTheWait.
  fake().set_creation("controller", FAKE_CREATE_DROP, S_OK, 0);
  auto controller = create_controller(environment.get(), container, std::nullopt, false);
  ASSERT_FALSE(controller.has_value());
  EXPECT_TRUE(is_kind<WebView2BindingError::SendError>(controller.error()));
}

TEST_F(ControllerCreationTest, SecondInvokeChangesNothing) {
  using Handler = abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
  auto [sender, receiver] = ResultChannel<Outcome<ComPtr<abi::ICoreWebView2Controller>>>::make();
  auto handler = creation_handler<Handler, abi::ICoreWebView2Controller>(std::move(sender));
  // The first call uses up the sender. The second would otherwise yield E_POINTER for its null
  // object, yet it returns S_OK and the E_FAIL outcome stands.
  EXPECT_EQ(handler->Invoke(E_FAIL, nullptr), S_OK);
  EXPECT_EQ(handler->Invoke(S_OK, nullptr), S_OK);
  auto result = wait_pumping_messages<ComPtr<abi::ICoreWebView2Controller>>(std::move(receiver));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(hresult_of(result.error()), E_FAIL);
}

TEST_F(ControllerCreationTest, EmptyParentGivesZeroSize) {
  HWND parent = make_window(0, 0);
  // Windows with a caption or sizing frame have a minimum size, which could keep the client area
  // above zero. A bare popup style removes that limit.
  SetWindowLongPtrW(parent, GWL_STYLE, WS_POPUP);
  // SWP_FRAMECHANGED makes the system recompute the frame for the new style. SWP_NOZORDER makes it
  // ignore the null insert-after window.
  SetWindowPos(parent, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_FRAMECHANGED);
  auto size = parent_client_size(parent);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 0);
  EXPECT_EQ(size->height, 0);
}

}  // namespace
}  // namespace webview::webview2::testing
