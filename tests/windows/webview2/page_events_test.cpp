// Page events raised by the fake runtime on a built web view.
#include <gmock/gmock.h>

#include <fstream>

#include "base/native/com_object.h"
#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/build.h"
#include "webview/webview2/native_refs.h"
#include "webview/webview2/page_events.h"

namespace webview::webview2::testing {

using base::native::ComPtr;
using base::native::make_handler;
namespace {

using ::testing::ElementsAre;

// Handlers are set on the builder before build() consumes it. build() ends by clearing the log, so
// what a test finds there comes from the events it raises.
class PageEventsTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    parent = make_window(200, 150);
  }
  void build(WebViewBuilder b) {
    HWND p = parent;
    auto built = build_hosted_webview(std::move(b), [p] {
      return std::expected<RawWindowHandle, WindowHandleFailure>(
          RawWindowHandle{RawWindowHandle::Kind::Win32, p});
    });
    // This assertion returns from build() only, not from the test that called it; a test goes on
    // after a failed build.
    ASSERT_TRUE(built.has_value()) << webview_error_display(built.error());
    hosted = std::move(*built);
    fake().clear_log();
  }
  WebViewBuilder builder() { return webview_builder_new(context); }

  WebContext context;
  HWND parent = nullptr;
  std::optional<HostedWebView> hosted;
};

TEST_F(PageEventsTest, NavigationVetoWritesCancelBothWays) {
  auto b = builder();
  std::vector<std::string> asked;
  // The handler's true lets the navigation go on and false stops it.
  b.set_on_navigate([&](const std::string& url) {
    asked.push_back(url);
    return url.find("bad") == std::string::npos;
  });
  build(std::move(b));
  // The -1 marks a value nobody wrote. Expecting 0 after the first event shows that permission is
  // written out too, not just left at the default.
  int cancel = -1;
  EXPECT_EQ(fake().raise_navigation_starting(L"https://good/", &cancel), S_OK);
  EXPECT_EQ(cancel, 0);
  // The escape ends before the x, which is no hex digit, leaving a lone surrogate. It reaches the
  // handler as U+FFFD, the UTF-8 bytes EF BF BD, so a malformed address is still judged and can be
  // refused.
  EXPECT_EQ(fake().raise_navigation_starting(L"https://bad/\xD800x", &cancel), S_OK);
  EXPECT_EQ(cancel, 1);
  EXPECT_THAT(asked, ElementsAre("https://good/", "https://bad/\xEF\xBF\xBDx"));
}

TEST_F(PageEventsTest, LoadsAndTitlesReportTheSendersState) {
  auto b = builder();
  std::vector<std::string> seen;
  b.set_on_load([&](LoadPhase phase, const std::string& url) {
    seen.push_back((phase == LoadPhase::Started ? "started " : "finished ") + url);
  });
  b.set_on_title([&](const std::string& title) { seen.push_back("title [" + title + "]"); });
  build(std::move(b));
  // The events carry no address of their own here; the handler gets the source the web view has
  // when the event arrives, so it is changed between the two phases.
  fake().set_source(L"http://hostkit.localhost/");
  fake().raise_simple("ContentLoading");
  fake().set_source(L"http://down/");
  fake().raise_simple("NavigationCompleted");
  // An empty title is passed on as it is, not skipped.
  fake().set_title(L"");
  fake().raise_simple("DocumentTitleChanged");
  EXPECT_THAT(
      seen, ElementsAre("started http://hostkit.localhost/", "finished http://down/", "title []"));
  // When the source cannot be read, the error goes back to the engine and the load handler is not
  // called, so the count stays at three.
  fake().fail("WebView.get_Source", E_ABORT);
  EXPECT_EQ(fake().raise_simple("ContentLoading"), E_ABORT);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(PageEventsTest, CloseRequestDestroysTheContainerOnly) {
  build(builder());
  HWND container = hosted->container;
  // No messages are pumped before the checks, so the container must be destroyed inside the event
  // itself.
  EXPECT_EQ(fake().raise_simple("WindowCloseRequested"), S_OK);
  EXPECT_FALSE(IsWindow(container));
  EXPECT_TRUE(IsWindow(parent));
}

TEST_F(PageEventsTest, PopupWithoutAHandlerIsRefusedAtOnce) {
  build(builder());
  EXPECT_EQ(fake().raise_new_window(L"https://x/", 0, 0, 0, 0, 0, 0, 0), S_OK);
  // With nobody to ask, the event is marked handled straight away, which keeps the engine from
  // opening a window. No deferral is taken because there is nothing to wait for.
  int handled, set, completed;
  fake().new_window_state(&handled, &set, &completed);
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(called("NewWindowArgs.GetDeferral"));
}

TEST_F(PageEventsTest, PopupDecisionIsWrittenOnlyAfterThePostedTaskRan) {
  struct Case {
    std::function<PopupDecision()> decide;
    int handled;
    int new_window;
  };
  // Allowing writes handled as 0, so the engine opens the popup itself; denying writes 1. Neither
  // supplies a web view, so new_window stays 0 in both.
  std::vector<Case> cases = {
      {[] { return PopupDecision(PopupAllow{}); }, 0, 0},
      {[] { return PopupDecision(PopupDeny{}); }, 1, 0},
  };
  for (auto& c : cases) {
    fake().reset();
    hosted.reset();
    auto b = builder();
    std::vector<std::string> urls;
    std::optional<PopupFeatures> features;
    b.set_on_popup([&](std::string url, PopupFeatures f) {
      urls.push_back(url);
      features = std::move(f);
      return c.decide();
    });
    build(std::move(b));
    // The 1 announces a position of 10,20 and the 0 after it says that no size is given.
    EXPECT_EQ(fake().raise_new_window(L"https://pop/", 1, 10, 20, 0, 0, 0, 0), S_OK);
    int handled, set, completed;
    fake().new_window_state(&handled, &set, &completed);
    EXPECT_TRUE(urls.empty()) << "the popup handler must not run inside the event";
    // At this point the event has returned but its deferral is open: handled still has its
    // unwritten -1 and completion is 0.
    EXPECT_EQ(handled, -1);
    EXPECT_EQ(completed, 0);
    // The condition is tested between dispatches, so once urls is filled the whole posted task has
    // finished, and the decision and the completion can be read without further pumping.
    ASSERT_TRUE(pump_until([&] { return !urls.empty(); }));
    fake().new_window_state(&handled, &set, &completed);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(set, c.new_window);
    EXPECT_EQ(completed, 1);
    ASSERT_TRUE(features.has_value());
    ASSERT_TRUE(features->position.has_value());
    EXPECT_EQ(features->position->left, 10);
    EXPECT_EQ(features->position->top, 20);
    EXPECT_FALSE(features->size.has_value());
    // The handler also gets references to the opening web view and its environment, which it needs
    // to build a popup of its own.
    EXPECT_TRUE(features->opener && features->opener->webview);
    EXPECT_TRUE(features->environment && features->environment->environment);
  }
}

TEST_F(PageEventsTest, PopupIntoAGivenWebViewAndFeatureEdgeCases) {
  auto b = builder();
  std::optional<PopupFeatures> features;
  b.set_on_popup([&](std::string, PopupFeatures f) {
    features = std::move(f);
    // The opener itself serves as the target, which spares the test a second web view.
    return PopupDecision(PopupUseWebView{features->opener});
  });
  build(std::move(b));
  // This time the position is absent and the size present, with the largest unsigned 32-bit width.
  fake().raise_new_window(L"https://pop/", 0, 0, 0, 1, 4294967295u, 7, 0);
  ASSERT_TRUE(pump_until([&] { return features.has_value(); }));
  int handled, set, completed;
  fake().new_window_state(&handled, &set, &completed);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(completed, 1);
  ASSERT_TRUE(features->size.has_value());
  // The size is held in doubles, so 4294967295 arrives exactly and does not wrap to a negative
  // number.
  EXPECT_EQ(features->size->width, 4294967295.0);
  EXPECT_EQ(features->size->height, 7.0);
  EXPECT_FALSE(features->position.has_value());
  // Completing the deferral ends the engine's wait for a decision, so the new window has to be set
  // before it.
  EXPECT_LT(index_of("NewWindowArgs.put_NewWindow"), index_of("Deferral.Complete"));

  features.reset();
  // Both flags announce values, but reading them fails. The popup still reaches the handler, with
  // size and position left empty.
  fake().raise_new_window(L"https://pop/", 1, 1, 1, 1, 1, 1, /*features_fail=*/1);
  ASSERT_TRUE(pump_until([&] { return features.has_value(); }));
  EXPECT_FALSE(features->size.has_value());
  EXPECT_FALSE(features->position.has_value());
}

TEST_F(PageEventsTest, DownloadStartMayRedirectOrRefuse) {
  auto b = builder();
  b.set_on_download_start([](const std::string& url, std::filesystem::path& destination) {
    if (url.find("refuse") != std::string::npos) return false;
    // The path is changed in place through the reference. It is given in verbatim form to show
    // that the prefix is removed before the engine gets it.
    destination = L"\\\\?\\C:\\Downloads\\report.pdf";
    return true;
  });
  build(std::move(b));
  int cancel, handled;
  wchar_t path[300]{};
  EXPECT_EQ(fake().raise_download_starting(L"https://x/report", L"C:\\tmp\\r.pdf"), S_OK);
  fake().download_state(&cancel, &handled, path, 300);
  // An accepted download leaves cancel unwritten and sets handled to 1 along with the new path.
  EXPECT_EQ(cancel, -1);
  EXPECT_EQ(handled, 1);
  EXPECT_STREQ(path, L"C:\\Downloads\\report.pdf");

  EXPECT_EQ(fake().raise_download_starting(L"https://x/refuse", L"C:\\tmp\\r.pdf"), S_OK);
  fake().download_state(&cancel, &handled, path, 300);
  // A refusal writes cancel alone; handled keeps its -1.
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(handled, -1);
}

TEST_F(PageEventsTest, DownloadEndStatesReachTheDoneHandlerEvenWhenRefused) {
  auto b = builder();
  std::vector<std::string> done;
  // Refusing every start shows that the done handler does not depend on an accepted one.
  b.set_on_download_start([](const std::string&, std::filesystem::path&) { return false; });
  b.set_on_download_done(
      [&](const std::string& url, const std::optional<std::filesystem::path>& p, bool ok) {
        done.push_back(url + (p ? " " + p->string() : " -") + (ok ? " ok" : " failed"));
      });
  build(std::move(b));
  fake().raise_download_starting(L"https://x/a", L"C:\\a");
  // State 0 adds no entry. State 1 is reported as failed without a path, state 2 as ok with its
  // final path. The address is the one given with the state, hence a2 and a3 and not a.
  EXPECT_EQ(fake().raise_download_state(0, L"https://x/a", L""), S_OK);
  fake().raise_download_state(1, L"https://x/a2", L"");
  fake().raise_download_state(2, L"https://x/a3", L"C:\\final");
  EXPECT_THAT(done, ElementsAre("https://x/a2 - failed", "https://x/a3 C:\\final ok"));
}

TEST(DownloadPathTest, VerbatimPrefixIsDroppedOnlyWhenThePlainPathMeansTheSame) {
  struct Case {
    std::wstring in;
    std::wstring out;
  };
  // 300 characters go past the classic limit of 260 for a plain path, so that path works only with
  // its prefix.
  const std::wstring long_name(300, L'a');
  // Plain paths are reinterpreted by Windows: device names count even with an extension, ".." is
  // resolved, a trailing dot is stripped and a colon has its own meaning. Such paths keep the
  // prefix, as does the UNC form. "console.txt" merely begins like a device name, so it is
  // shortened.
  const Case cases[] = {
      {L"\\\\?\\C:\\Users\\me\\file.txt", L"C:\\Users\\me\\file.txt"},
      {L"C:\\plain.txt", L"C:\\plain.txt"},
      {L"\\\\?\\C:\\dir\\con.txt", L"\\\\?\\C:\\dir\\con.txt"},
      {L"\\\\?\\C:\\dir\\LPT1", L"\\\\?\\C:\\dir\\LPT1"},
      {L"\\\\?\\C:\\dir\\..\\x", L"\\\\?\\C:\\dir\\..\\x"},
      {L"\\\\?\\C:\\dir\\trailing.", L"\\\\?\\C:\\dir\\trailing."},
      {L"\\\\?\\C:\\a:b", L"\\\\?\\C:\\a:b"},
      {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\?\\C:\\" + long_name, L"\\\\?\\C:\\" + long_name},
      {L"\\\\?\\C:\\console.txt", L"C:\\console.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(simplify_download_path(c.in), c.out);
}

TEST_F(PageEventsTest, ClipboardReadsAreAllowedAndOtherPermissionsLeftAlone) {
  auto b = builder();
  b.set_clipboard_access(true);
  build(std::move(b));
  // With clipboard access on, kind 6 gets state 1. For the other kinds the -1 must survive, which
  // shows that no decision was written and the engine keeps its own.
  int state = -1;
  EXPECT_EQ(fake().raise_permission(6, &state), S_OK);
  EXPECT_EQ(state, 1);
  for (int kind : {1, 2, 3, 4}) {
    state = -1;
    fake().raise_permission(kind, &state);
    EXPECT_EQ(state, -1) << kind;
  }
}

// Works on a bare environment, controller and web view instead of a hosted one, because loading
// extensions needs just the web view and a folder.
class ExtensionsTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    // new_environment hands over a reference, so it is adopted; the controller in the callback
    // below is merely lent, so a reference is added to keep it.
    env = ComPtr<abi::ICoreWebView2Environment>::adopt(fake().new_environment());
    auto parent = make_window(50, 50);
    ComPtr<abi::ICoreWebView2Controller> controller;
    // The fake makes its web view with the controller.
    env->CreateCoreWebView2Controller(
        parent, make_test_handler([&](abi::ICoreWebView2Controller* c) {
                  controller = ComPtr<abi::ICoreWebView2Controller>::add_ref(c);
                }).get());
    // The controller arrives through the message queue, so it is not there yet when the create
    // call returns.
    ASSERT_TRUE(pump_until([&] { return bool(controller); }));
    controller->get_CoreWebView2(core.put());
    this->controller = controller;
    folder = std::filesystem::temp_directory_path() / "kivo-ext-test";
    // The folder is removed and not recreated, so the test starts with a missing one.
    std::filesystem::remove_all(folder);
    fake().clear_log();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    // The COM references are let go before the base teardown closes OLE.
    core.reset();
    controller.reset();
    env.reset();
    FakeRuntimeTest::TearDown();
  }
  // The return type is spelled out and not deduced, so SetUp can call this ahead of its
  // definition.
  template <typename F>
  static ComPtr<abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> make_test_handler(
      F f);

  ComPtr<abi::ICoreWebView2Environment> env;
  ComPtr<abi::ICoreWebView2Controller> controller;
  ComPtr<abi::ICoreWebView2> core;
  std::filesystem::path folder;
};

}  // namespace
}  // namespace webview::webview2::testing

#include "base/native/com_object.h"

namespace webview::webview2::testing {
namespace {

// Reopening the unnamed namespace continues the same one within a source file, so this defines the
// member declared in the class above.
template <typename F>
ComPtr<abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>
ExtensionsTest::make_test_handler(F f) {
  return make_handler<abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [f](HRESULT, abi::ICoreWebView2Controller* c) {
        f(c);
        return S_OK;
      });
}

TEST_F(ExtensionsTest, FolderEntriesAreLoadedAndListingFailuresAreIo) {
  // A missing folder and an empty path both fail while listing, before the engine is involved, and
  // so count as Io.
  auto missing = load_browser_extensions(core.get(), folder);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is<WebViewError::Io>());
  EXPECT_TRUE(load_browser_extensions(core.get(), {}).error().is<WebViewError::Io>());

  std::filesystem::create_directories(folder);
  ASSERT_TRUE(load_browser_extensions(core.get(), folder).has_value());
  // An empty folder is a success that adds nothing.
  EXPECT_TRUE(calls_of("Profile.AddBrowserExtension").empty());

  std::filesystem::create_directories(folder / "ext1");
  std::ofstream(folder / "plain.txt") << "x";
  ASSERT_TRUE(load_browser_extensions(core.get(), folder).has_value());
  // Entries are not filtered: the directory and the plain text file are both handed to the engine,
  // which makes two calls.
  EXPECT_EQ(calls_of("Profile.AddBrowserExtension").size(), 2u);

  // A refusal by the engine ends the load with a WebView2 error, which callers can tell from a
  // listing failure. A runtime without Profile7 gives the same kind.
  fake().fail("Profile.AddBrowserExtension", E_FAIL);
  auto failed = load_browser_extensions(core.get(), folder);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().is<WebViewError::WebView2Error>());

  fake().withhold("Profile7");
  EXPECT_TRUE(
      load_browser_extensions(core.get(), folder).error().is<WebViewError::WebView2Error>());
}

}  // namespace
}  // namespace webview::webview2::testing
