// What the Win32 runtime asks of the web engine before and while it opens windows: that the
// runtime is there at all, where each web view keeps its data, and which missing interfaces of
// an older runtime stop a window; and the developer tools of the windows it opened.
#include <gmock/gmock.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/windows/message_box_probe/message_box_probe.h"
#include "tests/windows/win32_runtime/runtime_fixture.h"

namespace hostkit::win32::testing {
namespace {

using ::testing::HasSubstr;
using webview::webview2::testing::fake;

// Tells an option that was never set, given as "<absent>", from one that was set to an empty
// string.
std::wstring environment_option(const char* name) {
  wchar_t buffer[1024]{};
  if (fake().environment_option(name, buffer, 1024) == static_cast<size_t>(-1)) {
    return L"<absent>";
  }
  return buffer;
}

std::wstring environment_variable(const wchar_t* name) {
  wchar_t buffer[MAX_PATH]{};
  const DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  // On success n excludes the terminator. It is 0 when the variable is missing, and the needed
  // size, at least MAX_PATH, when the buffer is too small; both of those give an empty string.
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

TEST_F(Win32RuntimeTest, WithoutTheWebViewRuntimeTheUserIsToldAndNothingOpens) {
  fake().set_version(nullptr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  std::optional<kivo::testing::ShownMessageBox> shown;
  // The message box blocks the test's thread inside run, so a second thread has to find and answer
  // it.
  std::thread user([&] {
    shown =
        kivo::testing::answer_message_box(GetCurrentProcessId(), IDOK, std::chrono::seconds(20));
  });
  bool first_pass_ran = false;
  const int code = run([&] { first_pass_ran = true; });
  // shown is written by the other thread and may be read only after this join.
  user.join();
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(first_pass_ran);
  EXPECT_TRUE(called("Loader.GetAvailableCoreWebView2BrowserVersionString(null)"));
  EXPECT_FALSE(called("Loader.CreateCoreWebView2EnvironmentWithOptions("));
  ASSERT_TRUE(shown.has_value()) << "no message box";
  EXPECT_EQ(shown->title, L"WebView2 Runtime not found");
  EXPECT_THAT(shown->text, HasSubstr(L"Install the WebView2 Runtime"));
  // HRESULT_FROM_WIN32 puts the Win32 code 2 (file not found) under 0x80070000, which gives
  // 0x80070002.
  EXPECT_THAT(shown->text, HasSubstr(L"HRESULT(0x80070002)"));
}

TEST_F(Win32RuntimeTest, WithTheWebViewRuntimeItsVersionIsAskedOnceBeforeTheFirstPass) {
  // No call count can be -1, so a first pass that never ran fails the last check.
  int queries_before_first_pass = -1;
  const int code = run([&] {
    queries_before_first_pass =
        static_cast<int>(calls_of("Loader.GetAvailableCoreWebView2BrowserVersionString").size());
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(queries_before_first_pass, 1);
}

TEST_F(Win32RuntimeTest, AWebViewKeepsItsDataInTheNamedFolderOrElseAPerUserOne) {
  const std::wstring local = environment_variable(L"LOCALAPPDATA");
  ASSERT_FALSE(local.empty());
  struct Case {
    std::string identifier;
    std::optional<std::string> named;
    std::wstring expected;  // what the engine is given; empty: the engine's own default
  };
  // A named folder wins over the identifier. Without one, the identifier becomes a folder below
  // LOCALAPPDATA, but only if it is a plain folder name: an empty one, ".." and one with a
  // backslash leave the choice to the engine.
  const Case cases[] = {
      {"ai.kivo.chat", std::nullopt, local + L"\\ai.kivo.chat"},
      {"ai.kivo.chat", std::string("C:\\kivo data\\main"), L"C:\\kivo data\\main"},
      {"", std::nullopt, L""},
      {"..", std::nullopt, L""},
      {"ai\\kivo", std::nullopt, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    // Each case starts with a reset fake and a new runtime, so the option read below comes from
    // this case's environment and not from an earlier one.
    fake().reset();
    runtime = std::make_unique<Win32Runtime>();
    runtime->set_application_identifier(c.identifier);
    const int code = run([&] {
      WindowDefinition definition = window_definition("main");
      definition.data_directory = c.named;
      open_window(definition);
      runtime->request_exit(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(environment_option("UserDataFolder"), c.expected);
  }
}

// An older runtime lacks later interface versions. Missing settings and the controller-options
// path only lose what they would set; a missing ICoreWebView2_4 stops the web view, because
// every web view registers the default download handler.
TEST_F(Win32RuntimeTest, OlderRuntimesOpenWindowsUnlessTheDownloadEventIsMissing) {
  struct Case {
    std::vector<const char*> withheld;
    bool opens;
  };
  const Case cases[] = {
      {{"Environment10", "Environment9", "Settings2", "Settings3", "Settings4", "Settings5",
        "Settings6", "Settings7", "Settings8", "Settings9", "WebView2_10", "WebView2_13",
        "WebView2_22", "Controller4", "ControllerOptions3", "Profile7"},
       true},
      {{"WebView2_4"}, false},
  };
  for (const Case& c : cases) {
    // The first withheld name labels the case, so no list may be empty.
    SCOPED_TRACE(c.withheld.front());
    fake().reset();
    for (const char* name : c.withheld)
      fake().withhold(name);
    runtime = std::make_unique<Win32Runtime>();
    std::expected<void, std::string> created;
    const int code = run([&] {
      // Called directly because open_window would record a test failure for the case in which
      // creation is meant to fail.
      created = runtime->create_window(window_definition("main"), {});
      runtime->request_exit(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(created.has_value(), c.opens) << (created ? "" : created.error());
    if (c.opens) {
      EXPECT_TRUE(called("Environment.CreateCoreWebView2Controller"));
      // These two setters belong to withheld settings interfaces, so they must be skipped.
      // put_IsScriptEnabled is on the base interface and shows that the remaining settings are
      // still applied.
      EXPECT_TRUE(calls_of("Settings.put_IsPinchZoomEnabled").empty());
      EXPECT_TRUE(calls_of("Settings.put_IsNonClientRegionSupportEnabled").empty());
      EXPECT_FALSE(calls_of("Settings.put_IsScriptEnabled").empty());
    } else {
      // 0x80004002 is E_NOINTERFACE, the answer of QueryInterface for an interface that is not
      // there.
      EXPECT_THAT(created.error(), HasSubstr("HRESULT(0x80004002)"));
      // A window whose web view failed must not stay registered under its label.
      EXPECT_TRUE(runtime->window_labels().empty());
    }
  }
}

TEST_F(Win32RuntimeTest, DevToolsOpenInTheEnginesWindowOnlyWhereTheWebViewAllowsThem) {
  // A default std::expected<void, ...> holds success. The checks on opened and toggled would
  // therefore pass even if the calls never ran; the count of OpenDevToolsWindow calls below is
  // what proves that they did.
  std::expected<void, std::string> opened;
  std::expected<void, std::string> toggled;
  std::expected<void, std::string> refused;
  const int code = run([&] {
    webview::WebViewOptions inspected;
    inspected.devtools = true;
    ASSERT_TRUE(runtime->create_window(window_definition("main"), std::move(inspected)));
    ASSERT_TRUE(runtime->create_window(window_definition("plain"), {}));
    opened = runtime->open_devtools("main");
    // The engine cannot close them: a toggle brings them up again.
    toggled = runtime->toggle_devtools("main");
    refused = runtime->toggle_devtools("plain");
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(opened.has_value());
  EXPECT_TRUE(toggled.has_value());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "developer tools are not enabled for the web view `plain`");
  // One call from the open and one from the toggle; the refused toggle on "plain" never reaches
  // the engine.
  EXPECT_EQ(calls_of("WebView.OpenDevToolsWindow").size(), 2u);
  // One call for each window, in order of creation: 1 for "main", 0 for "plain", whose options
  // leave the tools off.
  EXPECT_EQ(calls_of("Settings.put_AreDevToolsEnabled"),
            (std::vector<std::string>{"Settings.put_AreDevToolsEnabled(1)",
                                      "Settings.put_AreDevToolsEnabled(0)"}));

  // The fake is not reset here, so its list of calls keeps growing; the counts above have to be
  // checked before this second run.
  fake().fail("WebView.OpenDevToolsWindow", E_FAIL);
  runtime = std::make_unique<Win32Runtime>();
  std::expected<void, std::string> failed;
  run([&] {
    webview::WebViewOptions inspected;
    inspected.devtools = true;
    ASSERT_TRUE(runtime->create_window(window_definition("main"), std::move(inspected)));
    failed = runtime->open_devtools("main");
    runtime->request_exit(0);
  });
  // failed also starts out as success, so an error here shows that the call was made and that the
  // engine's E_FAIL, 0x80004005, came back through it.
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error(), HasSubstr("0x80004005"));
}

}  // namespace
}  // namespace hostkit::win32::testing
