// Building a web view: container, browser arguments, environment, controller and the
// configuration order, observed through the fake runtime's call log.
#include <gmock/gmock.h>

#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/build.h"
#include "webview/webview2/configure.h"
#include "webview/webview2/native_refs.h"
#include "webview/webview2/util.h"

namespace webview::webview2::testing {
namespace {

using ::testing::ElementsAre;

// Reads one environment option as the fake received it. The result -1 becomes "<absent>", which
// keeps an option that is not there apart from one holding an empty text; the UserDataFolder check
// relies on that difference.
std::wstring option(const char* name) {
  wchar_t buffer[512]{};
  size_t n = fake().environment_option(name, buffer, 512);
  if (n == static_cast<size_t>(-1)) return L"<absent>";
  return buffer;
}

// Unwraps the error in two steps, first to the WebView2Error and then to its WindowsError kind. If
// either step does not fit the answer is 1, which is not a failure code and so cannot match the
// codes the tests expect.
HRESULT hresult_of(const WebViewError& error) {
  auto* wv2 = error.get_if<WebViewError::WebView2Error>();
  if (!wv2) return 1;
  auto* w = std::get_if<WebView2BindingError::WindowsError>(&wv2->error.kind);
  return w ? static_cast<HRESULT>(w->hresult) : 1;
}

TEST(BrowserArgumentsTest, ComposedTexts) {
  const std::string base = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  struct Case {
    bool autoplay;
    std::optional<ProxySetting> proxy;
    // Arguments given by the caller. They take the place of the whole composed text, base flags
    // included; without them the text is put together from the other options.
    std::optional<std::string> given;
    std::string expected;
  };
  // The flags come in a fixed order: base, autoplay, proxy. Host and port are joined by a colon as
  // they stand, so host "h" with port "p" gives "h:p" and an empty port still leaves "h:". The
  // last case sets autoplay and a proxy as well, and neither shows up beside the given arguments.
  const Case cases[] = {
      {false, std::nullopt, std::nullopt, base},
      {true, ProxySetting{ProxyKind::Http, "h", "p"}, std::nullopt,
       base + " --autoplay-policy=no-user-gesture-required --proxy-server=http://h:p"},
      {false, ProxySetting{ProxyKind::Socks5, "h", "p"}, std::nullopt,
       base + " --proxy-server=socks5://h:p"},
      {false, ProxySetting{ProxyKind::Http, "h", ""}, std::nullopt,
       base + " --proxy-server=http://h:"},
      {true, ProxySetting{ProxyKind::Http, "h", "p"}, std::string(), ""},
  };
  for (const Case& c : cases) {
    WebViewOptions options;
    options.autoplay = c.autoplay;
    options.proxy = c.proxy;
    WindowsWebViewOptions windows_options;
    windows_options.browser_arguments = c.given;
    EXPECT_EQ(compose_browser_arguments(options, windows_options), c.expected);
  }
}

// Builds web views against the fake runtime inside a real parent window of 320 by 240, the size
// the bounds check expects back. Tests change a builder, pass it to build and then read the fake's
// call log and the returned HostedWebView.
class BuildTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    parent = make_window(320, 240);
  }
  void TearDown() override {
    // Takes back the version set by the background colour test, even when a failed ASSERT ended
    // that test early.
    set_os_version_for_testing(std::nullopt);
    FakeRuntimeTest::TearDown();
  }
  // Hands the parent over as a callable, the form build_hosted_webview takes so that a failed
  // lookup can be reported. The handle is copied into it, so it does not refer back to the
  // fixture.
  ParentWindow parent_window() const {
    HWND p = parent;
    return [p]() -> std::expected<RawWindowHandle, WindowHandleFailure> {
      return RawWindowHandle{RawWindowHandle::Kind::Win32, p};
    };
  }
  // Takes the builder by value and moves it on, so a test that changed a named builder has to move
  // it in and cannot use it for a second build.
  std::expected<HostedWebView, WebViewError> build(WebViewBuilder builder) {
    return build_hosted_webview(std::move(builder), parent_window());
  }
  WebViewBuilder builder() { return webview_builder_new(context); }

  // The folder named here is expected back as the UserDataFolder option.
  WebContext context{std::filesystem::path(L"C:\\data\\kivo")};
  HWND parent = nullptr;
};

TEST_F(BuildTest, DefaultBuildMakesAFittedConfiguredWebView) {
  auto hosted = build(builder());
  ASSERT_TRUE(hosted.has_value()) << webview_error_display(hosted.error());
  HWND container = hosted->container;
  wchar_t class_name[64]{};
  GetClassNameW(container, class_name, 64);
  EXPECT_STREQ(class_name, L"WEBHOST_WEBVIEW");
  EXPECT_EQ(GetParent(container), parent);
  EXPECT_TRUE(GetWindowLongW(container, GWL_STYLE) & WS_VISIBLE);
  // Without a given id the web view is named after its container's handle in decimal: a handle of
  // 0x1A would give "26".
  EXPECT_EQ(hosted->id, std::to_string(reinterpret_cast<std::intptr_t>(container)));
  EXPECT_FALSE(hosted->drop_targets.has_value());

  // Autoplay is on unless the builder switches it off, so its flag follows the base flags here.
  EXPECT_EQ(option("AdditionalBrowserArguments"),
            L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            L"--autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(option("UserDataFolder"), L"C:\\data\\kivo");
  EXPECT_EQ(option("TargetCompatibleBrowserVersion"), L"143.0.3650.58");
  EXPECT_EQ(option("ScrollBarStyle"), L"0");
  EXPECT_EQ(option("AreBrowserExtensionsEnabled"), L"0");
  EXPECT_EQ(option("ReleaseChannels"), L"15");
  EXPECT_EQ(option("ChannelSearchKind"), L"0");
  EXPECT_EQ(option("EnableTrackingPrevention"), L"1");

  // ElementsAre compares the whole list in order, so a setting that is added, dropped or moved in
  // the configuration fails this check.
  EXPECT_THAT(
      calls_of("Settings."),
      ElementsAre("Settings.put_IsStatusBarEnabled(0)",
                  "Settings.put_AreDefaultContextMenusEnabled(1)",
                  "Settings.put_IsZoomControlEnabled(0)", "Settings.put_AreDevToolsEnabled(0)",
                  "Settings.put_IsScriptEnabled(1)", "Settings.put_IsGeneralAutofillEnabled(1)",
                  "Settings.put_IsPinchZoomEnabled(0)", "Settings.put_IsSwipeNavigationEnabled(0)",
                  "Settings.put_IsNonClientRegionSupportEnabled(1)"));
  // These four handlers are registered although the builder was given no callbacks; the
  // configuration order test shows which ones join them when more is asked for.
  EXPECT_THAT(calls_of("WebView.add_"),
              ElementsAre("WebView.add_WindowCloseRequested", "WebView.add_NewWindowRequested",
                          "WebView.add_DownloadStarting", "WebView.add_WebMessageReceived"));
  EXPECT_THAT(calls_of("WebView.AddScriptToExecuteOnDocumentCreated("),
              ElementsAre(std::string("WebView.AddScriptToExecuteOnDocumentCreated(") +
                          IPC_BRIDGE_SCRIPT + ")"));
  // The check above compares the script with its own constant and would pass after an edit of the
  // text; the length makes a change of size show up.
  EXPECT_EQ(std::string(IPC_BRIDGE_SCRIPT).size(), 122u);
  // The prefix has no bracket, so it also covers NavigateToString and
  // NavigateWithWebResourceRequest: with no start page nothing is navigated at all.
  EXPECT_TRUE(calls_of("WebView.Navigate").empty());
  auto tail = calls();
  // An ASSERT, because stepping back three entries from the end of a shorter log would leave the
  // vector.
  ASSERT_GE(tail.size(), 3u);
  // Showing, focusing and fitting come last, and the bounds equal the parent's 320 by 240 client
  // area.
  EXPECT_THAT(std::vector<std::string>(tail.end() - 3, tail.end()),
              ElementsAre("Controller.put_IsVisible(1)", "Controller.MoveFocus(0)",
                          "Controller.put_Bounds(0,0,320,240)"));
}

TEST_F(BuildTest, NewEnvironmentOptionsFollowTheBuilder) {
  WebContext no_folder;
  auto b = webview_builder_new(no_folder);
  b.set_scroll_bar_style(1);
  b.set_load_extensions(true);
  b.set_autoplay(false);
  ASSERT_TRUE(build(std::move(b)).has_value());
  EXPECT_EQ(option("UserDataFolder"), L"") << "an absent folder is an empty text, not null";
  EXPECT_EQ(option("ScrollBarStyle"), L"1");
  EXPECT_EQ(option("AreBrowserExtensionsEnabled"), L"1");
  EXPECT_EQ(option("AdditionalBrowserArguments"),
            L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  // The expected language is worked out from the user's own interface language, so the test does
  // not depend on the machine it runs on.
  wchar_t expected[32] = {};
  LCIDToLocaleName(GetUserDefaultUILanguage(), expected, 32, LOCALE_ALLOW_NEUTRAL_NAMES);
  EXPECT_EQ(option("Language"), std::wstring(expected));
  EXPECT_TRUE(calls_of("Profile.AddBrowserExtension").empty()) << "no folder, nothing loaded";
}

TEST_F(BuildTest, DuplicateProtocolFailsBeforeAnyWindowExists) {
  auto b = builder();
  b.add_protocol("ipc", [](const std::string&, HttpRequest, ProtocolResponder) {});
  b.add_protocol("ipc", [](const std::string&, HttpRequest, ProtocolResponder) {});
  // The second pair shows which duplicate is named: the message speaks of "ipc", registered first,
  // although "asset" would come first in alphabetical order.
  b.add_protocol("asset", [](const std::string&, HttpRequest, ProtocolResponder) {});
  b.add_protocol("asset", [](const std::string&, HttpRequest, ProtocolResponder) {});
  auto hosted = build(std::move(b));
  ASSERT_FALSE(hosted.has_value());
  EXPECT_EQ(webview_error_display(hosted.error()),
            "Duplicate custom protocol 'ipc' registered on the WebViewBuilder");
  // The names are checked before anything is created, so neither a runtime call nor a child window
  // is left behind.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

// A lookup that fails and a lookup that succeeds with a handle of another kind are separate
// errors, and callers can tell them apart.
TEST_F(BuildTest, ParentHandleProblemsAreReported) {
  auto unavailable =
      build_hosted_webview(builder(), []() -> std::expected<RawWindowHandle, WindowHandleFailure> {
        return std::unexpected(WindowHandleFailure::Unavailable);
      });
  ASSERT_FALSE(unavailable.has_value());
  EXPECT_TRUE(unavailable.error().is<WebViewError::WindowHandleError>());
  auto other = build_hosted_webview(builder(), [] {
    return std::expected<RawWindowHandle, WindowHandleFailure>(
        RawWindowHandle{RawWindowHandle::Kind::Other, nullptr});
  });
  ASSERT_FALSE(other.has_value());
  EXPECT_TRUE(other.error().is<WebViewError::UnsupportedWindowHandle>());
}

TEST_F(BuildTest, GivenEnvironmentIsReusedAndShapesNothing) {
  auto env = ComPtr<abi::ICoreWebView2Environment>::adopt(fake().new_environment());
  auto b = builder();
  b.set_environment(std::make_shared<NativeEnvironment>(NativeEnvironment{env}));
  b.set_proxy(ProxySetting{ProxyKind::Http, "h", "1"});
  b.set_browser_arguments("--x");
  auto hosted = build(std::move(b));
  ASSERT_TRUE(hosted.has_value());
  // Proxy and browser arguments are options for creating an environment. With one already given
  // the loader is not called, so both settings have no effect.
  EXPECT_TRUE(calls_of("Loader.").empty());
  EXPECT_EQ(hosted->environment.get(), env.get());
}

TEST_F(BuildTest, EnvironmentFailuresEndTheBuild) {
  // The loader call itself fails here, and its HRESULT has to reach the caller unchanged.
  fake().fail("Loader.CreateCoreWebView2EnvironmentWithOptions",
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  auto missing = build(builder());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(hresult_of(missing.error()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

  // Clears the failure set above, which would otherwise end the second build too.
  fake().reset();
  // The creation now completes with S_OK, yet the build must still fail, with E_POINTER, because
  // success without an environment is of no use.
  fake().set_creation("environment", FAKE_CREATE_COMPLETE, S_OK, 1);
  auto null_env = build(builder());
  ASSERT_FALSE(null_env.has_value());
  EXPECT_EQ(hresult_of(null_env.error()), E_POINTER);
  // The container is made before the environment and is not taken down when that step fails,
  // unlike the duplicate protocol case, which fails earlier.
  EXPECT_NE(GetWindow(parent, GW_CHILD), nullptr) << "the empty container stays";
}

TEST_F(BuildTest, ConfigurationOrderPutsScriptsAndHandlersBeforeTheFirstNavigation) {
  auto b = builder();
  b.set_on_title([](const std::string&) {});
  b.set_on_load([](LoadPhase, const std::string&) {});
  b.set_on_navigate([](const std::string&) { return true; });
  b.set_on_message([](HttpRequest) {});
  b.set_clipboard_access(true);
  b.add_startup_script({"a()", false});
  // The flag differs from its neighbours on purpose: all three scripts must still be added in the
  // order a, b, c.
  b.add_startup_script({"b()", true});
  b.add_startup_script({"c()", false});
  b.add_protocol("ipc", [](const std::string&, HttpRequest, ProtocolResponder) {});
  b.set_start_url("ipc://localhost/start");
  b.set_start_html("<p>ignored</p>");
  b.set_webview_id("main");
  auto hosted = build(std::move(b));
  ASSERT_TRUE(hosted.has_value()) << webview_error_display(hosted.error());
  EXPECT_EQ(hosted->id, "main");
  EXPECT_THAT(calls_of("WebView.AddScriptToExecuteOnDocumentCreated("),
              ElementsAre(std::string("WebView.AddScriptToExecuteOnDocumentCreated(") +
                              IPC_BRIDGE_SCRIPT + ")",
                          "WebView.AddScriptToExecuteOnDocumentCreated(a())",
                          "WebView.AddScriptToExecuteOnDocumentCreated(b())",
                          "WebView.AddScriptToExecuteOnDocumentCreated(c())"));
  // Each script waits for its completion before the next one starts.
  EXPECT_LT(index_of("WebView.AddScriptToExecuteOnDocumentCreated:completed"),
            index_of("WebView.AddScriptToExecuteOnDocumentCreated(a())"));
  // The four default handlers keep their order among themselves; the ones the builder asked for
  // are placed between and after them.
  EXPECT_THAT(calls_of("WebView.add_"),
              ElementsAre("WebView.add_WindowCloseRequested", "WebView.add_DocumentTitleChanged",
                          "WebView.add_ContentLoading", "WebView.add_NavigationCompleted",
                          "WebView.add_NavigationStarting", "WebView.add_NewWindowRequested",
                          "WebView.add_DownloadStarting", "WebView.add_WebMessageReceived",
                          "WebView.add_WebResourceRequested", "WebView.add_PermissionRequested"));
  int navigate = index_of("WebView.Navigate(http://ipc.localhost/start)");
  // A navigation missing from the log has a negative index and would slip through the check that
  // it comes before put_IsVisible, so that is ruled out first.
  ASSERT_GE(navigate, 0);
  // The permission handler is the last one added and c() the last script, so with the orders
  // checked above these two comparisons cover all the handlers and scripts before the navigation.
  EXPECT_LT(index_of("WebView.add_PermissionRequested"), navigate);
  EXPECT_LT(index_of("WebView.AddScriptToExecuteOnDocumentCreated(c())"), navigate);
  EXPECT_LT(navigate, index_of("Controller.put_IsVisible(1)"));
  // With both a start address and start HTML set, the address wins and the HTML is dropped.
  EXPECT_TRUE(calls_of("WebView.NavigateToString").empty());
}

TEST_F(BuildTest, StartUrlWithHeadersGoesThroughAGetRequest) {
  auto b = builder();
  HttpHeaders headers;
  headers.append("X-Token", "t");
  b.set_request_headers(headers);
  b.add_protocol("ipc", [](const std::string&, HttpRequest, ProtocolResponder) {});
  b.set_start_url("ipc://localhost/");
  ASSERT_TRUE(build(std::move(b)).has_value());
  // Headers cannot travel with a plain Navigate, so a GET request without a body carries them. The
  // name "X-Token" arrives in lower case, and the address is rewritten as in a plain navigation.
  EXPECT_TRUE(
      called("Environment.CreateWebResourceRequest(http://ipc.localhost/,GET,no body,"
             "x-token: t\\n)"));
  EXPECT_TRUE(called("WebView.NavigateWithWebResourceRequest(http://ipc.localhost/)"));
  // The bracket keeps this prefix from matching the NavigateWithWebResourceRequest call expected
  // just above.
  EXPECT_TRUE(calls_of("WebView.Navigate(").empty());
}

TEST_F(BuildTest, FailingScriptCompletionStopsTheConfiguration) {
  // Adding a script is accepted here, and the failure arrives only with its completion, which the
  // build must wait for and pass on.
  fake().set_script_completion(E_ACCESSDENIED);
  auto b = builder();
  b.add_startup_script({"a()", false});
  auto hosted = build(std::move(b));
  ASSERT_FALSE(hosted.has_value());
  EXPECT_EQ(hresult_of(hosted.error()), E_ACCESSDENIED);
  // The single call is the bridge script's, which is added first; a() is not reached.
  EXPECT_EQ(calls_of("WebView.AddScriptToExecuteOnDocumentCreated(").size(), 1u);
}

TEST_F(BuildTest, BackgroundColourFollowsTheWindows7Rule) {
  struct Case {
    OsVersion os;
    bool transparent;
    std::optional<Rgba> color;
    std::vector<std::string> expected;
  };
  // Colours are given as red, green, blue, alpha and logged with alpha first. On 10.0 a partial
  // alpha such as 128 becomes 255, while 0 stays 0; on 6.1 even 0 becomes 255. Transparency
  // overrides the colour: 10.0 gets 0,0,0,0 and 6.1 gets no call at all.
  const Case cases[] = {
      {{10, 0}, false, Rgba{1, 2, 3, 128}, {"Controller.put_DefaultBackgroundColor(255,1,2,3)"}},
      {{10, 0}, false, Rgba{1, 2, 3, 0}, {"Controller.put_DefaultBackgroundColor(0,1,2,3)"}},
      {{6, 1}, false, Rgba{1, 2, 3, 0}, {"Controller.put_DefaultBackgroundColor(255,1,2,3)"}},
      {{10, 0}, true, Rgba{1, 2, 3, 255}, {"Controller.put_DefaultBackgroundColor(0,0,0,0)"}},
      {{6, 1}, true, Rgba{1, 2, 3, 255}, {}},
  };
  for (const Case& c : cases) {
    // Empties the log between cases, so that the list compared below holds the calls of one build.
    fake().reset();
    set_os_version_for_testing(c.os);
    auto b = builder();
    b.set_transparent(c.transparent);
    if (c.color) b.set_background_color(*c.color);
    auto hosted = build(std::move(b));
    ASSERT_TRUE(hosted.has_value());
    EXPECT_EQ(calls_of("Controller.put_DefaultBackgroundColor"), c.expected)
        << c.os.major << "." << c.os.minor << " transparent=" << c.transparent;
  }
}

TEST_F(BuildTest, MissingLaterInterfacesSkipOrFailAsRequired) {
  // Three optional interfaces are missing at once. The build still succeeds and leaves out what
  // depends on them: non-client regions, the user agent and the theme on the profile.
  fake().withhold("Settings9");
  fake().withhold("Settings2");
  fake().withhold("WebView2_13");
  auto b = builder();
  b.set_user_agent("agent");
  b.set_theme(WebViewTheme::Dark);
  ASSERT_TRUE(build(std::move(b)).has_value());
  EXPECT_TRUE(calls_of("Settings.put_IsNonClientRegionSupportEnabled").empty());
  EXPECT_TRUE(calls_of("Settings.put_UserAgent").empty());
  EXPECT_TRUE(calls_of("Profile.").empty());

  fake().reset();
  // The interface is there this time but its call fails, and that ends the build; only a missing
  // interface may be passed over.
  fake().fail("Settings.put_IsPinchZoomEnabled", E_FAIL);
  EXPECT_FALSE(build(builder()).has_value());

  fake().reset();
  fake().withhold("WebView2_4");
  EXPECT_FALSE(build(builder()).has_value()) << "the default download handler needs _4";
}

TEST_F(BuildTest, ThemeAcceleratorsAndFocus) {
  auto b = builder();
  b.set_theme(WebViewTheme::Light);
  b.set_accelerator_keys(false);
  b.set_focused(false);
  b.set_visible(false);
  auto hosted = build(std::move(b));
  ASSERT_TRUE(hosted.has_value());
  EXPECT_THAT(calls_of("Profile."), ElementsAre("Profile.put_PreferredColorScheme(1)"));
  EXPECT_TRUE(called("Settings.put_AreBrowserAcceleratorKeysEnabled(0)"));
  // Without focus the call is left out altogether, whereas visibility is still set, with 0.
  EXPECT_TRUE(calls_of("Controller.MoveFocus").empty());
  EXPECT_TRUE(called("Controller.put_IsVisible(0)"));
  // Hiding applies to the container window too, not just to the controller inside it.
  EXPECT_FALSE(GetWindowLongW(hosted->container, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(BuildTest, StartHtmlIsShownOnlyWithoutAUrl) {
  auto b = builder();
  b.set_start_html("<p>hi</p>");
  ASSERT_TRUE(build(std::move(b)).has_value());
  // The prefix covers the other ways to navigate as well, so this is the one navigation of the
  // build.
  EXPECT_THAT(calls_of("WebView.Navigate"), ElementsAre("WebView.NavigateToString(<p>hi</p>)"));
}

TEST_F(BuildTest, StartUrlNamingNoProtocolIsUsedUnchanged) {
  auto b = builder();
  b.set_start_url("https://chat.kivo.ai/");
  // The https choice has nothing to act on, because no protocol is registered that the address
  // could name.
  b.set_https_scheme(true);
  ASSERT_TRUE(build(std::move(b)).has_value());
  EXPECT_THAT(calls_of("WebView.Navigate"), ElementsAre("WebView.Navigate(https://chat.kivo.ai/)"));
}

TEST_F(BuildTest, FileDropHandlerSwitchesOffExternalDropsAndRegistersTargets) {
  auto b = builder();
  b.set_on_file_drop([](FileDropEvent) { return true; });
  auto hosted = build(std::move(b));
  ASSERT_TRUE(hosted.has_value());
  // The engine's own drop handling is switched off so that drops reach the targets registered on
  // the windows inside the container.
  EXPECT_TRUE(called("Controller.put_AllowExternalDrop(0)"));
  ASSERT_TRUE(hosted->drop_targets.has_value());
  EXPECT_EQ(hosted->drop_targets->targets.size(), 1u) << "the engine's one window in the container";
}

TEST_F(BuildTest, TeardownOnDropClosesTheController) {
  {
    auto hosted = build(builder());
    ASSERT_TRUE(hosted.has_value());
    // Drops the calls made while building, so that the log checked after the scope holds the
    // teardown alone.
    fake().clear_log();
  }
  EXPECT_THAT(calls(), ElementsAre("Controller.Close"));
  // Runs the queued messages before the counts are read, so that a release still waiting there is
  // not taken for a leak.
  pump_pending();
  EXPECT_EQ(fake().live("Controller"), 0);
  EXPECT_EQ(fake().live("WebView"), 0);
}

}  // namespace
}  // namespace webview::webview2::testing
