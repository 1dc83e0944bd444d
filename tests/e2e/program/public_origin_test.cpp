#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include "manifest/builtin_values.h"
#include "tests/e2e/program/loopback_public_origin.h"
#include "tests/e2e/program/program_under_test.h"
#include "tests/e2e/program/stub_chat_server.h"
#include "tests/e2e/program/x_display.h"
#include "tests/e2e/program/x_input.h"

// The real program on the public chat server's own origin: a stand-in for it listens on
// 127.0.0.1:443 with a certificate of a test authority, which only this test process's
// namespaces resolve and trust (see loopback_public_origin.h).
namespace kivo::e2e {
namespace {

using nlohmann::json;
using std::chrono::seconds;

const std::string PUBLIC_ORIGIN(manifest::PUBLIC_CHAT_ORIGIN);
const std::string PUBLIC_HOST(manifest::PUBLIC_CHAT_HOST);
constexpr unsigned short HTTPS_PORT = 443;
// Keeps hearing the page while the chat server's port is down.
constexpr unsigned short REPORTER_PORT = 8443;

// Posts a JSON value to /report of `origin` (the page's own when empty); `doc` tells documents
// apart, so a reload or a second window shows.
std::string report_script(const std::string& origin = "") {
  return "const report = (value) => fetch('" + origin +
         "/report', { method: 'POST', body: JSON.stringify(Object.assign({ doc }, value)) });\n"
         "const doc = Math.random().toString(36).slice(2);\n";
}

std::string page(const std::string& script, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "<script>\n" +
         script + "</script></body></html>";
}

class PublicOriginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& stand_in = loopback_public_origin();
    if (!stand_in) {
      GTEST_SKIP() << "needs root, to stand in for " << PUBLIC_ORIGIN
                   << " in private namespaces: " << stand_in.error();
    }
    stand_in_ = &*stand_in;
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    std::error_code error;
    if (!home_.empty()) std::filesystem::remove_all(home_, error);
  }

  StubServerOptions https_server(unsigned short port, const std::string& host = PUBLIC_HOST) {
    return {port,
            StubServerOptions::Tls{stand_in_->certificates.server_chain,
                                   stand_in_->certificates.server_private_key},
            host};
  }

  void write_config(const json& config) {
    std::filesystem::create_directories(config_file(home_).parent_path());
    std::ofstream(config_file(home_)) << config.dump();
  }

  // The configuration as saved; an empty object while there is none.
  json read_config() const {
    auto config = json::parse(read_file(config_file(home_)), nullptr, false);
    return config.is_object() ? config : json::object();
  }

  // The reports the pages posted, each a JSON object.
  static std::vector<json> reports(const StubChatServer& server) {
    std::vector<json> parsed;
    for (const auto& body : server.reports()) {
      auto report = json::parse(body, nullptr, false);
      if (report.is_object()) parsed.push_back(std::move(report));
    }
    return parsed;
  }

  // The first report that satisfies `wanted`, once there is one.
  static std::optional<json> wait_for_report(const StubChatServer& server,
                                             const std::function<bool(const json&)>& wanted,
                                             std::chrono::milliseconds timeout) {
    std::optional<json> found;
    eventually(
        [&] {
          for (const auto& report : reports(server)) {
            if (wanted(report)) found = report;
            if (found) return true;
          }
          return false;
        },
        timeout);
    return found;
  }

  static std::optional<ShownWindow> window_titled(const std::string& title) {
    std::optional<ShownWindow> shown;
    eventually(
        [&] {
          shown = find_shown_window(title);
          return shown.has_value();
        },
        seconds(20));
    return shown;
  }

  const LoopbackPublicOrigin* stand_in_ = nullptr;
  std::filesystem::path home_;
};

// One command of each grant group and the event listener; admitted where the grants name the
// page's context for window "main".
struct GrantCase {
  const char* key;
  const char* call;
  bool local;
  bool remote;
};
const GrantCase GRANT_CASES[] = {
    {"get_server_url", "api.core.invoke('get_server_url')", true, false},
    {"log_from_frontend",
     "api.core.invoke('log_from_frontend', { level: 'info', message: 'grant check' })", true, true},
    {"list_local_project_summaries", "api.core.invoke('list_local_project_summaries')", false,
     true},
    {"plugin:app|version", "api.core.invoke('plugin:app|version')", true, true},
    // A target the shell plugin's own check turns down: admitted, and nothing is opened.
    {"plugin:shell|open",
     "api.core.invoke('plugin:shell|open', { path: 'ftp://example.invalid/' })", true, true},
    {"plugin:os|platform", "api.core.invoke('plugin:os|platform')", true, false},
    {"plugin:event|listen", "api.event.listen('kivo://connectivity-changed', () => {})", true,
     true},
};

// Makes every call of the table and reports, per key, "refused" (the gate's own answer),
// "admitted" (any other answer, a handler's error included) or "no answer"; then whether the
// offline overlay is up. The server answers throughout, so it never should be: a refusal by the
// framework is no outage.
std::string grant_page() {
  std::string calls;
  for (const auto& grant : GRANT_CASES)
    calls += "  ['" + std::string(grant.key) + "', () => " + grant.call + "],\n";
  return page(report_script() + R"JS(
(async function () {
  const api = window.__HOSTKIT__;
  if (!api) { await report({ kind: 'grants', outcomes: null }); return; }
  const outcomes = {};
  for (const [key, call] of [
)JS" + calls + R"JS(  ]) {
    const silence = new Promise((resolve) => setTimeout(() => resolve('no answer'), 10000));
    const answer = Promise.resolve().then(call).then(() => 'admitted', (error) =>
      String(error) === 'Command ' + key + ' not allowed by ACL' ? 'refused' : 'admitted');
    outcomes[key] = await Promise.race([answer, silence]);
  }
  // By now the overlay's own check has long been answered (or refused).
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const overlay = document.getElementById('__kivo_connectivity_overlay__');
  await report({ kind: 'grants', outcomes,
    overlay_shown: !!overlay && overlay.style.display === 'flex' });
})();
)JS");
}

json expected_outcomes(bool (*admitted)(const GrantCase&)) {
  json outcomes = json::object();
  for (const auto& grant : GRANT_CASES)
    outcomes[grant.key] = admitted(grant) ? "admitted" : "refused";
  return outcomes;
}

bool is_grants_report(const json& report) {
  return report.value("kind", "") == "grants";
}

TEST_F(PublicOriginTest, GrantsAdmitWindowMainOnThePublicOriginAndRefuseAnExtraWindow) {
  StubChatServer server(https_server(HTTPS_PORT));
  server.serve_page("/", grant_page());
  // First run: the start page stores the public server, asks get_bootstrap_state and
  // check_server_reachable and calls navigate_to; that the window gets to the server at all
  // shows those local grants at work.
  ProgramUnderTest program(home_);
  const auto in_main = wait_for_report(server, is_grants_report, seconds(60));
  ASSERT_TRUE(in_main.has_value()) << program.stderr_text();
  EXPECT_EQ((*in_main)["outcomes"],
            expected_outcomes([](const GrantCase& grant) { return grant.remote; }));
  EXPECT_EQ((*in_main)["overlay_shown"], false);
  EXPECT_EQ(read_config().value("server_url", ""), PUBLIC_ORIGIN);

  // "New Window" from the menu's accelerator opens the same page in an app window.
  const auto main_window = window_titled(manifest::MAIN_WINDOW_TITLE.data());
  ASSERT_TRUE(main_window.has_value());
  click_middle(*main_window);
  press_chord({"Control_L", "Shift_L", "n"});
  const auto in_extra = wait_for_report(
      server,
      [&](const json& report) {
        return is_grants_report(report) && report["doc"] != (*in_main)["doc"];
      },
      seconds(60));
  ASSERT_TRUE(in_extra.has_value()) << program.stderr_text();
  EXPECT_TRUE(find_shown_window("Kivo").has_value());
  EXPECT_EQ((*in_extra)["outcomes"], expected_outcomes([](const GrantCase&) { return false; }));
  EXPECT_EQ((*in_extra)["overlay_shown"], false);
}

TEST_F(PublicOriginTest, PagesOfAnotherHttpsServerAreRefusedEveryGrant) {
  StubChatServer server(https_server(HTTPS_PORT, OTHER_CHAT_HOST));
  server.serve_page("/", grant_page());
  write_config({{"server_url", server.origin()}});
  ProgramUnderTest program(home_);
  const auto report = wait_for_report(server, is_grants_report, seconds(60));
  ASSERT_TRUE(report.has_value()) << program.stderr_text();
  EXPECT_EQ(server.origin(), std::string("https://") + OTHER_CHAT_HOST);
  EXPECT_EQ((*report)["outcomes"], expected_outcomes([](const GrantCase&) { return false; }));
  EXPECT_EQ((*report)["overlay_shown"], false);
}

TEST_F(PublicOriginTest, OverlayShowsDuringAnOutageAndHidesOnRecoveryWithoutAReload) {
  StubChatServer reporter(https_server(REPORTER_PORT));
  std::optional<StubChatServer> server(std::in_place, https_server(HTTPS_PORT));
  // Reports every change of the overlay to the second listener, which stays up.
  const std::string overlay_page = page(report_script(reporter.origin()) + R"JS(
let last = null;
setInterval(() => {
  const overlay = document.getElementById('__kivo_connectivity_overlay__');
  const detail = document.getElementById('__kivo_connectivity_detail__');
  const state = !overlay ? 'missing' : overlay.style.display === 'flex' ? 'shown' : 'hidden';
  const text = detail ? detail.textContent : null;
  if (state + text === last) return;
  last = state + text;
  report({ kind: 'overlay', state, detail: text });
}, 100);
)JS");
  server->serve_page("/", overlay_page);
  write_config({{"server_url", PUBLIC_ORIGIN}});
  ProgramUnderTest program(home_);
  const auto overlay_is = [&](const std::string& state) {
    return [state](const json& report) { return report.value("state", "") == state; };
  };
  ASSERT_TRUE(wait_for_report(reporter, overlay_is("hidden"), seconds(60)).has_value())
      << program.stderr_text();

  server.reset();  // the outage: the port refuses connections
  const auto shown = wait_for_report(reporter, overlay_is("shown"), seconds(60));
  ASSERT_TRUE(shown.has_value()) << program.stderr_text();
  EXPECT_EQ((*shown)["detail"], "No connection to " + PUBLIC_HOST);

  server.emplace(https_server(HTTPS_PORT));  // the recovery
  server->serve_page("/", overlay_page);
  ASSERT_TRUE(eventually(
      [&] {
        const auto all = reports(reporter);
        return !all.empty() && all.back().value("state", "") == "hidden" &&
               std::any_of(all.begin(), all.end(), overlay_is("shown"));
      },
      seconds(40)))
      << program.stderr_text();
  std::set<std::string> documents;
  for (const auto& report : reports(reporter))
    documents.insert(report.value("doc", ""));
  EXPECT_EQ(documents.size(), 1u) << "the page was loaded again";
  for (const auto& request : server->requests())
    EXPECT_FALSE(request.method == "GET" && request.path == "/") << "the recovery loaded the page";
}

TEST_F(PublicOriginTest, AltTogglesTheMenuBarOnTheStartPageAndAChatPageInDebugMode) {
  write_config({{"server_url", PUBLIC_ORIGIN}, {"show_menu_bar", true}});
  ProgramUnderTest program(home_, {"--debug"});
  const auto main_window = window_titled(manifest::MAIN_WINDOW_TITLE.data());
  ASSERT_TRUE(main_window.has_value()) << program.stderr_text();
  const auto menu_bar_setting = [&] { return read_config().value("show_menu_bar", true); };

  // While the server is down the start page stays; its Alt key reaches toggle_menu_bar too.
  // Pressed again until the page's key handler is in (it comes with the page's load).
  click_middle(*main_window);
  bool hidden = false;
  for (int attempt = 0; attempt < 5 && !hidden; ++attempt) {
    press_chord({"Alt_L"});
    hidden = eventually([&] { return !menu_bar_setting(); }, seconds(3));
  }
  ASSERT_TRUE(hidden) << "Alt on the start page did not hide the menu bar";
  press_chord({"Alt_L"});
  ASSERT_TRUE(eventually(menu_bar_setting, seconds(10)));

  // The server comes up: the start page's next attempt goes to the chat page.
  StubChatServer server(https_server(HTTPS_PORT));
  server.serve_page("/", page("location.replace('/app?chatId=1');"));
  server.serve_page("/app", page(report_script() + R"JS(
// Logged once the page has loaded: the shell's console capture comes in with the load.
window.addEventListener('load', () => setTimeout(() => console.warn('console capture ' + doc), 500));
const height = () => report({ kind: 'height', value: window.innerHeight });
window.addEventListener('resize', height);
height();
)JS"));
  const auto is_height = [](const json& report) { return report.value("kind", "") == "height"; };
  const auto first = wait_for_report(server, is_height, seconds(60));
  ASSERT_TRUE(first.has_value()) << program.stderr_text();
  int with_menu = (*first)["value"];

  const auto debug_log = config_file(home_).parent_path() / "frontend_debug.log";
  // One whole line: the UTC time stamp, the level in capitals, the message.
  const std::regex line(
      R"((^|\n)\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] \[WARN\] console capture )" +
      (*first)["doc"].get<std::string>() + "\n");
  EXPECT_TRUE(
      eventually([&] { return std::regex_search(read_file(debug_log), line); }, seconds(20)))
      << read_file(debug_log);

  click_middle(*main_window);
  // In debug mode the developer tools open docked in the window and take part of its height
  // once they are in: the page's height before the key is its latest report.
  for (const auto& report : reports(server)) {
    if (is_height(report)) with_menu = report["value"];
  }
  const auto height_becomes = [&](auto wanted) {
    return wait_for_report(
               server,
               [&](const json& report) { return is_height(report) && wanted(report["value"]); },
               seconds(20))
        .has_value();
  };
  press_chord({"Alt_L"});
  EXPECT_TRUE(height_becomes([&](int value) { return value > with_menu; }))
      << "the menu bar did not go away";
  EXPECT_TRUE(eventually([&] { return !menu_bar_setting(); }, seconds(10)));
  const auto reports_before = reports(server).size();
  press_chord({"Alt_L"});
  EXPECT_TRUE(eventually(
      [&] {
        const auto all = reports(server);
        return all.size() > reports_before && all.back()["value"] == with_menu;
      },
      seconds(20)))
      << "the menu bar did not come back";
  EXPECT_TRUE(eventually(menu_bar_setting, seconds(10)));
}

TEST_F(PublicOriginTest, ExternalLinksGoToTheOpenerAndTheVerificationPageIsPatched) {
  StubChatServer server(https_server(HTTPS_PORT));
  server.serve_page("/", page("location.replace('/app?chatId=7');"));
  // Links of a chat session page that would open a window: the injected link script takes
  // them over, the navigation guard hands them to the opener and the page stays.
  server.serve_page(
      "/app",
      page(report_script() + R"JS(
// Clicked after the page has loaded and the shell's scripts are in, one link at a time: a
// script's click is no user gesture, so its navigation is judged at its response or failure,
// and a second one started before that would supersede it.
window.addEventListener('load', () => setTimeout(() => {
  document.getElementById('web').click();
  setTimeout(() => document.getElementById('mail').click(), 1500);
  setTimeout(async () => {
    await report({ kind: 'stayed', at: location.pathname + location.search });
    location.href = '/auth/waiting-on-verification';
  }, 4500);
}, 1000));
)JS",
           R"HTML(<a id="web" target="_blank" href="https://elsewhere.test/article?id=3">article</a>
<a id="mail" target="_blank" href="mailto:someone@example.com">mail</a>)HTML"));
  server.serve_page("/auth/waiting-on-verification", page(report_script() + R"JS(
setTimeout(() => {
  const resend = [...document.querySelectorAll('#kivo-desktop-verification-actions button')]
    .find((button) => button.textContent === 'Resend email');
  if (resend) resend.click();
  setTimeout(() => {
    const panel = document.getElementById('kivo-desktop-verification-actions');
    report({ kind: 'verification',
      buttons: panel ? [...panel.querySelectorAll('button')].map((b) => b.textContent) : null,
      status: panel ? panel.lastElementChild.textContent : null,
      reference: document.getElementById('reference').textContent });
  }, 2000);
}, 1500);
)JS",
                                                          R"HTML(
<h1>Confirm Person@Example.com</h1>
<div id="reference"><p>If you don't see anything, look in your spam folder.</p></div>)HTML"));
  write_config({{"server_url", PUBLIC_ORIGIN}});
  ProgramUnderTest program(home_);

  const auto stayed = wait_for_report(
      server, [](const json& report) { return report.value("kind", "") == "stayed"; }, seconds(60));
  ASSERT_TRUE(stayed.has_value()) << program.stderr_text();
  EXPECT_EQ((*stayed)["at"], "/app?chatId=7");
  EXPECT_TRUE(eventually(
      [&] {
        const auto opened = read_file(stand_in_->opener_log);
        return opened.find("https://elsewhere.test/article?id=3\n") != std::string::npos &&
               opened.find("mailto:someone@example.com\n") != std::string::npos;
      },
      seconds(20)))
      << read_file(stand_in_->opener_log) << program.stderr_text();

  const auto verification = wait_for_report(
      server, [](const json& report) { return report.value("kind", "") == "verification"; },
      seconds(30));
  ASSERT_TRUE(verification.has_value()) << program.stderr_text();
  EXPECT_EQ((*verification)["buttons"],
            (json{"Resend email", "Back to login", "Create a new account"}));
  EXPECT_EQ((*verification)["reference"],
            "If you don't see anything, request another verification email.");
  // The stand-in has no such endpoint: its 404 without a JSON detail.
  EXPECT_EQ((*verification)["status"], "Failed to send verification email: unknown error");
  EXPECT_TRUE(server.wait_for(
      [](const StubRequest& request) {
        return request.method == "POST" && request.path == "/api/auth/request-verify-token" &&
               json::parse(request.body, nullptr, false) == json{{"email", "Person@Example.com"}};
      },
      seconds(1)));
}

}  // namespace
}  // namespace kivo::e2e
