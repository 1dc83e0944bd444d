// The whole Windows program under Wine: kivo-desktop.exe against the fake runtime and a stub
// chat server on 127.0.0.1. The fake's page engine loads what the program serves, makes the page
// calls the start page makes, and logs what the program answered; everything checked here is
// the program's own doing.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "tests/e2e/program/stub_chat_server.h"
#include "tests/support/callback_script_text.h"
#include "tests/windows/message_box_probe/message_box_probe.h"
#include "tests/windows/program/program_under_wine.h"

namespace kivo::windows_e2e {
namespace {

using e2e::StubChatServer;
using e2e::StubRequest;
using nlohmann::json;
using std::chrono::seconds;

constexpr const char* START_PAGE = "http://hostkit.localhost/index.html";
constexpr const wchar_t* OLDER_RUNTIME =
    L"Environment9,Environment10,Settings2,Settings3,Settings4,Settings5,Settings6,Settings7,"
    L"Settings8,Settings9,WebView2_10,WebView2_13,WebView2_22,Controller4,ControllerOptions3,"
    L"Profile7";

void remove_profile_files() {
  std::error_code error;
  std::filesystem::remove(config_file(), error);
  std::filesystem::remove(window_state_file(), error);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { remove_profile_files(); }
  void TearDown() override { remove_profile_files(); }

  static void write_config(const std::string& server_url) {
    std::filesystem::create_directories(config_file().parent_path());
    std::ofstream(config_file()) << json{{"server_url", server_url}}.dump();
  }
};

bool is_event(const json& entry, const char* event) {
  return entry.value("event", "") == event;
}

// What a page call was answered, from the page engine's log: the callback script the program
// ran in the page (page messages) or the HTTP answer (the ipc protocol).
struct PageAnswer {
  bool ok = false;
  json value;
};

std::optional<PageAnswer> answer_of(const json& entry, std::uint32_t callback,
                                    std::uint32_t error) {
  if (is_event(entry, "page-call-answer") && entry.value("callback", 0u) == callback) {
    const int status = entry.value("status", 0);
    auto value = json::parse(entry.value("body", ""), nullptr, false);
    return PageAnswer{status >= 200 && status < 300, value.is_discarded() ? json() : value};
  }
  if (!is_event(entry, "script")) return std::nullopt;
  const auto read = kivo::testing::read_answer_script(entry.value("text", ""), callback, error);
  if (!read) return std::nullopt;
  auto value = json::parse(read->value_text, nullptr, false);
  return PageAnswer{read->ok, value.is_discarded() ? json() : value};
}

// Makes a page call from the shown page and waits for the program's answer.
std::optional<PageAnswer> call_from_page(ProgramUnderWine& program, const std::string& command,
                                         const json& args = json::object()) {
  if (!program.page_call(command, args)) return std::nullopt;
  auto made = program.wait_for_entry(
      [&](const json& e) { return is_event(e, "page-call") && e.value("command", "") == command; },
      seconds(20));
  if (!made) return std::nullopt;
  const auto callback = made->value("callback", 0u);
  const auto error = made->value("error", 0u);
  std::optional<PageAnswer> answer;
  program.wait_for_entry(
      [&](const json& e) {
        answer = answer_of(e, callback, error);
        return answer.has_value();
      },
      seconds(30));
  return answer;
}

std::string text_of(const std::optional<json>& entry) {
  return entry ? entry->dump() : std::string("(none)");
}

class WholeProgramTest : public ProgramTest, public ::testing::WithParamInterface<bool> {};

// Start page, a page call, the wait for the server, the navigation there, and the close; on the
// current runtime and on an older one without the later settings and the controller options.
TEST_P(WholeProgramTest, StartPageReachesTheServerAndClosingTheWindowEndsTheProgram) {
  const bool older_runtime = GetParam();
  StubChatServer server;
  server.serve_page("/", "<html><head><title>stub chat</title></head><body>chat</body></html>");
  write_config(server.origin());
  std::map<std::wstring, std::wstring> environment;
  if (older_runtime) environment[L"FAKE_WEBVIEW2_WITHHOLD"] = OLDER_RUNTIME;
  ProgramUnderWine program(environment);
  ASSERT_TRUE(program.started());

  // The start page comes from the program's own protocol with its content policy.
  auto start = program.wait_for_entry(
      [](const json& e) { return is_event(e, "document") && e.value("uri", "") == START_PAGE; },
      seconds(60));
  ASSERT_TRUE(start) << text_of(start);
  EXPECT_EQ(start->value("via", ""), "protocol");
  EXPECT_EQ(start->value("status", 0), 200);
  const std::string headers = start->value("headers", "");
  EXPECT_NE(headers.find("content-security-policy: default-src 'self';"), std::string::npos)
      << headers;
  EXPECT_NE(headers.find("connect-src 'self' https://chat.kivo.ai"), std::string::npos) << headers;
  EXPECT_NE(start->value("body", "").find("Retry Now"), std::string::npos);
  HWND window = nullptr;
  ASSERT_TRUE(eventually([&] { return (window = program.window_titled(L"KIVO")) != nullptr; },
                         seconds(20)));

  // A page call of the start page is answered with the configured server.
  auto server_url = call_from_page(program, "get_server_url");
  ASSERT_TRUE(server_url) << "no answer to get_server_url";
  EXPECT_TRUE(server_url->ok) << server_url->value;
  EXPECT_EQ(server_url->value, server.origin());

  // The start page's wait: the program probes the server, then sends the window there.
  auto reachable = call_from_page(program, "check_server_reachable");
  ASSERT_TRUE(reachable) << "no answer to check_server_reachable";
  EXPECT_TRUE(reachable->ok) << reachable->value;
  EXPECT_TRUE(server.wait_for([](const StubRequest& r) { return r.method == "HEAD"; }, seconds(5)));
  auto navigated = call_from_page(program, "navigate_to", json{{"path", "/"}});
  ASSERT_TRUE(navigated) << "no answer to navigate_to";
  EXPECT_TRUE(navigated->ok) << navigated->value;
  const std::string chat_root = server.origin() + "/";
  auto chat = program.wait_for_entry(
      [&](const json& e) { return is_event(e, "document") && e.value("uri", "") == chat_root; },
      seconds(30));
  ASSERT_TRUE(chat) << "the window never loaded " << chat_root;
  EXPECT_EQ(chat->value("via", ""), "network");
  EXPECT_EQ(chat->value("status", 0), 200);
  EXPECT_TRUE(server.wait_for(
      [](const StubRequest& r) { return r.method == "GET" && r.path == "/"; }, seconds(5)));

  // The user closes the window: the program ends, with code 0.
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.wait_for_exit(std::chrono::seconds(30)), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(Runtimes, WholeProgramTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OlderRuntime" : "CurrentRuntime");
                         });

// Start-up failures tell the user why and end the program with a failure code: it never stays
// behind without a window.
TEST_F(ProgramTest, StartUpFailuresAreShownAndEndTheProgram) {
  struct Case {
    const char* what;
    std::map<std::wstring, std::wstring> environment;
    std::wstring title;
    std::vector<std::wstring> text;
  };
  const Case cases[] = {
      {"no WebView2 runtime",
       {{L"FAKE_WEBVIEW2_RUNTIME", L"missing"}},
       L"WebView2 Runtime not found",
       {L"Install the WebView2 Runtime", L"HRESULT(0x80070002)"}},
      {"a runtime without ICoreWebView2_4",
       {{L"FAKE_WEBVIEW2_WITHHOLD", L"WebView2_4"}},
       L"kivo-desktop",
       {L"The program could not start.", L"failed to create window `main`",
        L"HRESULT(0x80004002)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramUnderWine program(c.environment);
    ASSERT_TRUE(program.started());
    auto shown =
        kivo::testing::answer_message_box(program.process_id(), IDOK, std::chrono::seconds(60));
    ASSERT_TRUE(shown) << "no message box";
    EXPECT_EQ(shown->title, c.title);
    for (const auto& part : c.text) {
      EXPECT_NE(shown->text.find(part), std::wstring::npos) << "missing: " << part;
    }
    EXPECT_EQ(program.wait_for_exit(std::chrono::seconds(30)), std::optional<DWORD>(1));
  }
}

// Message boxes waiting for the user hold nothing other page calls need: with three pack
// questions open, a probe and a window drag are answered as promptly as without them.
TEST_F(ProgramTest, PageCallsAreAnsweredWhilePackQuestionsAreOpen) {
  StubChatServer server;
  server.serve_page("/", "<html><head><title>stub chat</title></head><body>chat</body></html>");
  write_config(server.origin());
  ProgramUnderWine program;
  ASSERT_TRUE(program.started());
  HWND window = nullptr;
  ASSERT_TRUE(eventually([&] { return (window = program.window_titled(L"KIVO")) != nullptr; },
                         seconds(60)));
  // Page calls come from the shown page; the web view that shows it comes after the window.
  auto start = program.wait_for_entry(
      [](const json& e) { return is_event(e, "document") && e.value("uri", "") == START_PAGE; },
      seconds(60));
  ASSERT_TRUE(start) << text_of(start);
  constexpr int QUESTIONS = 3;
  for (int i = 0; i < QUESTIONS; ++i)
    ASSERT_TRUE(program.page_call("install_pack", json{{"packName", "core"}}));
  ASSERT_TRUE(eventually(
      [&] { return testing::shown_message_boxes(program.process_id()) == QUESTIONS; }, seconds(20)))
      << testing::shown_message_boxes(program.process_id()) << " boxes show";

  for (const char* command : {"check_server_reachable", "start_drag_window"}) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = call_from_page(program, command);
    ASSERT_TRUE(answer) << "no answer to " << command << " with the questions open";
    if (std::string_view(command) == "check_server_reachable") {
      EXPECT_TRUE(answer->ok) << answer->value;
    }
    // Three open questions and the monitor once held every worker: nothing was answered.
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(3)) << command;
  }

  // The drag handed the window to the system's move loop, which lasts while the primary button
  // is held; no button is held here, and Wine's loop still waits for its release, dispatching
  // everything else itself, so the program's own loop could not end. The user's release ends it.
  PostMessageW(window, WM_LBUTTONUP, 0, 0);

  for (int i = 0; i < QUESTIONS; ++i)
    ASSERT_TRUE(testing::answer_message_box(program.process_id(), IDNO, seconds(10)));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.wait_for_exit(std::chrono::seconds(30)), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace kivo::windows_e2e
