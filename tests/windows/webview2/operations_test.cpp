// Operations on a built web view.
#include <gmock/gmock.h>

#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/build.h"
#include "webview/webview2/operations.h"
#include "webview/webview2/util.h"

namespace webview::webview2::testing {
namespace {

using ::testing::ElementsAre;

TEST(PlacementTest, LogicalValuesAreScaledRoundedAndSaturated) {
  // 144 / 96 is a scale of 1.5: 200 becomes 300, 10 becomes 15 and 20 becomes 30.
  auto px = to_pixels({LogicalPosition{10, 20}, LogicalSize{200, 200}}, 144.0 / 96.0);
  EXPECT_EQ(px.width, 300);
  EXPECT_EQ(px.height, 300);
  EXPECT_EQ(px.x, 15);
  EXPECT_EQ(px.y, 30);
  // 101 * 1.25 = 126.25 rounds down to 126, while 101.2 * 1.25 = 126.5 rounds up to 127.
  EXPECT_EQ(to_pixels({LogicalPosition{}, LogicalSize{101, 101.2}}, 1.25).width, 126);
  EXPECT_EQ(to_pixels({LogicalPosition{}, LogicalSize{101, 101.2}}, 1.25).height, 127);
  // Physical values ignore the scale of 2.0. The width 4294967295 does not fit a signed 32-bit
  // integer and is clamped to its maximum.
  auto physical = to_pixels({PhysicalPosition{-5, 7}, PhysicalSize{4294967295u, 10}}, 2.0);
  EXPECT_EQ(physical.x, -5);
  EXPECT_EQ(physical.y, 7);
  EXPECT_EQ(physical.width, 2147483647);
  EXPECT_EQ(physical.height, 10);
  // The lowest int is written as a subtraction because 2147483648 is itself no int literal. NaN
  // has no integer value and is mapped to 0, and halves round away from zero, so -2.5 gives -3.
  EXPECT_EQ(saturate_to_i32(-1e20), -2147483647 - 1);
  EXPECT_EQ(saturate_to_i32(std::nan("")), 0);
  EXPECT_EQ(saturate_to_i32(-2.5), -3);
}

// Builds a web view in a 400 by 300 parent and then clears the log, so a test's expected calls do
// not have to list those of the build.
class OperationsTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    parent = make_window(400, 300);
    HWND p = parent;
    auto built = build_hosted_webview(webview_builder_new(context), [p] {
      return std::expected<RawWindowHandle, WindowHandleFailure>(
          RawWindowHandle{RawWindowHandle::Kind::Win32, p});
    });
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
    // hosted without checking it.
    ASSERT_TRUE(built.has_value());
    hosted = std::move(*built);
    fake().clear_log();
  }
  void TearDown() override {
    // The web view has to go before the base teardown destroys its parent window and closes OLE.
    hosted.reset();
    // Clears the pretended Windows version so that it does not carry over into the next test.
    set_os_version_for_testing(std::nullopt);
    FakeRuntimeTest::TearDown();
  }
  WebContext context;
  HWND parent = nullptr;
  std::optional<HostedWebView> hosted;
};

TEST_F(OperationsTest, PlaceThenMeasure) {
  UINT dpi = window_dpi(hosted->container);
  // The position moves the container window inside the parent. The controller's bounds are
  // relative to that container, so they start at 0,0 and carry only the size.
  ASSERT_TRUE(place_webview(*hosted, {PhysicalPosition{30, 40}, PhysicalSize{120, 80}}));
  EXPECT_THAT(calls(), ElementsAre("Controller.put_Bounds(0,0,120,80)"));
  pump_pending();
  RECT r{};
  GetWindowRect(hosted->container, &r);
  // GetWindowRect answers in screen coordinates; the RECT is passed as two points to bring it into
  // the parent's client area, where 30,40 was asked for.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  auto rect = webview_rect(*hosted);
  ASSERT_TRUE(rect.has_value());
  // The measured position is that of the web view within its container, hence 0 and not 30. It
  // comes back as a logical value, while the size stays physical.
  auto* position = std::get_if<LogicalPosition>(&rect->position);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->x, 0);
  auto* size = std::get_if<PhysicalSize>(&rect->size);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->width, 120u);
  EXPECT_EQ(size->height, 80u);
  EXPECT_GT(dpi, 0u);

  fake().fail("Controller.put_Bounds", E_FAIL);
  EXPECT_FALSE(place_webview(*hosted, {PhysicalPosition{0, 0}, PhysicalSize{1, 1}}));
}

TEST_F(OperationsTest, ShowNavigateScriptZoomFocus) {
  ASSERT_TRUE(show_webview(*hosted, false));
  EXPECT_FALSE(IsWindowVisible(hosted->container));
  ASSERT_TRUE(show_webview(*hosted, true));
  ASSERT_TRUE(open_url(*hosted, "https://chat.kivo.ai/"));
  ASSERT_TRUE(reload_webview(*hosted));
  ASSERT_TRUE(run_script(*hosted, "1+1"));
  ASSERT_TRUE(print_page(*hosted));
  ASSERT_TRUE(set_zoom_factor(*hosted, 1.5));
  ASSERT_TRUE(focus_webview(*hosted));
  EXPECT_THAT(calls(),
              ElementsAre("Controller.put_IsVisible(0)", "Controller.put_IsVisible(1)",
                          "WebView.Navigate(https://chat.kivo.ai/)", "WebView.Reload",
                          "WebView.ExecuteScript(1+1)", "WebView.ExecuteScript(window.print())",
                          "Controller.put_ZoomFactor(1.5)", "Controller.MoveFocus(0)"));
  // An error code from the engine must come back as a failed result and not be swallowed.
  fake().fail("WebView.Navigate", E_INVALIDARG);
  auto failed = open_url(*hosted, "x");
  ASSERT_FALSE(failed.has_value());
}

TEST_F(OperationsTest, ScriptResultReachesTheCallbackOnce) {
  std::vector<std::string> results;
  ASSERT_TRUE(run_script_with_result(hosted->webview.get(), "6*7",
                                     [&](std::string r) { results.push_back(std::move(r)); }));
  EXPECT_TRUE(results.empty()) << "the result arrives later";
  ASSERT_TRUE(pump_until([&] { return !results.empty(); }));
  // Pumping once more after the first result would bring out a second call of the callback.
  pump_pending();
  EXPECT_THAT(results, ElementsAre("42"));
}

TEST_F(OperationsTest, CurrentUrlReadsTheSource) {
  // An empty source is a valid answer and gives an empty string, not an error.
  fake().set_source(L"");
  EXPECT_EQ(current_url(*hosted).value(), "");
  fake().set_source(L"http://hostkit.localhost/index.html");
  EXPECT_EQ(current_url(*hosted).value(), "http://hostkit.localhost/index.html");
}

TEST_F(OperationsTest, BackdropColourAlphaRule) {
  struct Case {
    OsVersion os;
    std::uint8_t alpha;
    std::string expected;
  };
  // The log prints alpha first. On 10.0 a partial alpha such as 128 becomes 255 and 0 stays 0; on
  // 6.1 even 0 becomes 255, so the backdrop is opaque there.
  for (const Case& c : {Case{{10, 0}, 128, "Controller.put_DefaultBackgroundColor(255,1,2,3)"},
                        Case{{10, 0}, 0, "Controller.put_DefaultBackgroundColor(0,1,2,3)"},
                        Case{{6, 1}, 0, "Controller.put_DefaultBackgroundColor(255,1,2,3)"}}) {
    fake().clear_log();
    set_os_version_for_testing(c.os);
    ASSERT_TRUE(set_backdrop_color(*hosted, 1, 2, 3, c.alpha));
    EXPECT_THAT(calls(), ElementsAre(c.expected));
  }
}

TEST_F(OperationsTest, ThemeAndBrowsingData) {
  ASSERT_TRUE(set_webview_theme(*hosted, WebViewTheme::Dark));
  ASSERT_TRUE(set_webview_theme(*hosted, WebViewTheme::Light));
  ASSERT_TRUE(set_webview_theme(*hosted, WebViewTheme::Auto));
  ASSERT_TRUE(wipe_browsing_data(*hosted));
  EXPECT_THAT(calls(), ElementsAre("WebView.get_Profile", "Profile.put_PreferredColorScheme(2)",
                                   "WebView.get_Profile", "Profile.put_PreferredColorScheme(1)",
                                   "WebView.get_Profile", "Profile.put_PreferredColorScheme(0)",
                                   "WebView.get_Profile", "Profile.ClearBrowsingDataAll"));
  fake().clear_log();
  // With the interface withheld the wipe must fail before any clearing call is made. The theme
  // depends on WebView2_13 in the same way.
  fake().withhold("Profile2");
  EXPECT_FALSE(wipe_browsing_data(*hosted));
  EXPECT_TRUE(calls_of("Profile.ClearBrowsingDataAll").empty());
  fake().withhold("WebView2_13");
  EXPECT_FALSE(set_webview_theme(*hosted, WebViewTheme::Dark));
}

TEST_F(OperationsTest, AccessorsHandOutNewReferences) {
  ULONG before = ref_count(hosted->controller.get());
  auto a = webview_controller(*hosted);
  auto b = webview_controller(*hosted);
  EXPECT_EQ(a.get(), b.get());
  // a and b each own one reference to the same controller, hence two more than before.
  EXPECT_EQ(ref_count(hosted->controller.get()), before + 2);
  EXPECT_EQ(webview_core(*hosted).get(), hosted->webview.get());
  EXPECT_EQ(webview_environment(*hosted).get(), hosted->environment.get());
}

}  // namespace
}  // namespace webview::webview2::testing
