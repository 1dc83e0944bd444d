/*
 * Runs the real program in a temporary home and checks what can be seen from outside: requests at
 * a stub server, window sizes, saved files and exit codes. Where a test needs a certain server, it
 * writes the config before starting the program. The program is a separate process, so results are
 * awaited with time limits and not read at once. In tests with a scripted page, the page itself
 * does the probing and posts its findings to /report, which the test reads after the last request
 * it waits for.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "tests/e2e/program/program_under_test.h"
#include "tests/e2e/program/stub_chat_server.h"
#include "tests/e2e/program/temp_home.h"
#include "tests/e2e/program/x_display.h"

namespace kivo::e2e {
namespace {

using std::chrono::seconds;

constexpr const char* PUBLIC_SERVER = "https://chat.kivo.ai";

class ProgramTest : public TempHomeTest {
 protected:
  void write_config(const std::string& server_url) {
    // An ofstream does not create missing folders and fails silently, so the program would start
    // without the config.
    std::filesystem::create_directories(config_file(home_).parent_path());
    std::ofstream(config_file(home_)) << nlohmann::json{{"server_url", server_url}}.dump();
  }

  // Window "main", once it is on screen.
  static std::optional<ShownWindow> main_window() {
    std::optional<ShownWindow> shown;
    // The result of eventually can be dropped because shown carries the same answer: it is still
    // empty if 20 seconds pass without a window under either title.
    eventually(
        [&] {
          shown = find_shown_window("KIVO");
          if (!shown) shown = find_shown_window("Kivo");
          return shown.has_value();
        },
        std::chrono::seconds(20));
    return shown;
  }
};

TEST_F(ProgramTest, StartPageReachesTheConfiguredServerAndNavigatesTheWindowThere) {
  StubChatServer server;
  server.serve_page("/", "<html><head><title>stub chat</title></head><body>chat</body></html>");
  write_config(server.origin());
  ProgramUnderTest program(home_);
  // The probe asks first (HEAD); the web view then loads the server's root page (GET), which
  // the start page can only have asked for through get_bootstrap_state,
  // check_server_reachable and navigate_to.
  EXPECT_TRUE(server.wait_for(
      [](const StubRequest& r) { return r.method == "GET" && r.path == "/"; }, seconds(30)))
      << program.stderr_text();
  // The GET has been waited for, so the first entry of the list tells what reached the server
  // before it.
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().method, "HEAD");
  EXPECT_EQ(requests.front().path, "/");
  // No exit code after 200 ms means that the program is still running.
  EXPECT_FALSE(program.wait_for_exit(std::chrono::milliseconds(200)).has_value());
}

// The script reports either "answered" or the error's text for each call, so a refusal can be told
// from a call that went through.
TEST_F(ProgramTest, PageOfTheServerIsRefusedShellCommandsAndEventsButLoads) {
  StubChatServer server;
  server.serve_page("/", R"HTML(<html><head><title>stub chat</title></head><body>
<script>
(async function () {
  const report = (value) => fetch('/report', { method: 'POST', body: JSON.stringify(value) });
  const api = window.__HOSTKIT__;
  if (!api) { await report({ kind: 'no-api' }); return; }
  await report({ kind: 'parts', value: ['dialog', 'os', 'shell', 'windowState']
    .filter((part) => api[part] !== undefined) });
  try {
    await api.core.invoke('get_server_url');
    await report({ kind: 'server_url', value: 'answered' });
  } catch (error) {
    await report({ kind: 'server_url', value: String(error) });
  }
  try {
    await api.event.listen('kivo://connectivity-changed', () => {});
    await report({ kind: 'listen', value: 'answered' });
  } catch (error) {
    await report({ kind: 'listen', value: String(error) });
  }
})();
</script></body></html>)HTML");
  write_config(server.origin());
  ProgramUnderTest program(home_);
  ASSERT_TRUE(server.wait_for(
      [](const StubRequest& r) {
        // The "listen" report is the last one, and the script awaits each post before going on, so
        // the others are in by then. A page without the API stops after "no-api", and this wait
        // then runs out.
        return r.path == "/report" && r.body.find("\"listen\"") != std::string::npos;
      },
      seconds(40)))
      << program.stderr_text();
  // Keyed by kind, so the checks below do not depend on the order of the reports. A report without
  // a value is stored as null.
  std::map<std::string, nlohmann::json> seen;
  for (const auto& body : server.reports()) {
    auto report = nlohmann::json::parse(body);
    seen[report["kind"].get<std::string>()] = report.value("value", nlohmann::json());
  }
  EXPECT_FALSE(seen.contains("no-api"));
  // The page's filter keeps the order of its own list, so this array must name the parts in that
  // same order.
  EXPECT_EQ(seen["parts"], (nlohmann::json{"dialog", "os", "shell", "windowState"}));
  EXPECT_EQ(seen["server_url"], "Command get_server_url not allowed by ACL");
  EXPECT_EQ(seen["listen"], "Command plugin:event|listen not allowed by ACL");
}

TEST_F(ProgramTest, RefusedOverlayCheckLeavesTheOverlayHiddenAndNewWindowCallsStayInPlace) {
  StubChatServer server;
  // A server other than the public one is refused the overlay's check and its listener: that
  // is no outage, so the overlay stays hidden, "Retry Now" included. The page waits for its
  // own refused check, watches the overlay for a while, then turns into a chat session page
  // and asks for a new window.
  server.serve_page("/", R"HTML(<html><head><title>stub chat</title></head><body>
<script>
const report = (value) => fetch('/report', { method: 'POST', body: JSON.stringify(value) });
const shown = () => {
  const overlay = document.getElementById('__kivo_connectivity_overlay__');
  return !!overlay && overlay.style.display !== 'none';
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
(async function () {
  let check = 'no api';
  try {
    await window.__HOSTKIT__.core.invoke('check_server_reachable');
    check = 'answered';
  } catch (error) {
    check = String(error);
  }
  let everShown = false;
  for (let waited = 0; waited < 3000; waited += 100) {
    everShown = everShown || shown();
    await sleep(100);
  }
  const retry = document.getElementById('__kivo_connectivity_retry__');
  if (retry) retry.click();
  for (let waited = 0; waited < 2000; waited += 100) {
    everShown = everShown || shown();
    await sleep(100);
  }
  await report({ kind: 'overlay', check, everShown, built: !!retry });
  history.replaceState(null, '', '/app?chatId=1');
  window.open('/opened-in-place', '_blank');
})();
</script></body></html>)HTML");
  server.serve_page("/opened-in-place", "<html><body>in place</body></html>");
  write_config(server.origin());
  ProgramUnderTest program(home_);
  // The page alone takes about five seconds, 30 looks at the overlay before the retry click and 20
  // after it, each 100 ms apart; the limit has to cover that and the start of the program.
  EXPECT_TRUE(server.wait_for(
      [](const StubRequest& r) { return r.method == "GET" && r.path == "/opened-in-place"; },
      seconds(60)))
      << program.stderr_text();
  const auto reports = server.reports();
  // The script sends its one report before it calls window.open, and the page opened in place
  // sends none, so exactly one is expected once that page was requested.
  ASSERT_EQ(reports.size(), 1u) << program.stderr_text();
  // shown() is also false when the overlay does not exist, so "everShown" alone would prove
  // little. "built" tells that the retry button was there to be clicked.
  EXPECT_EQ(nlohmann::json::parse(reports[0]),
            (nlohmann::json{{"kind", "overlay"},
                            {"check", "Command check_server_reachable not allowed by ACL"},
                            {"everShown", false},
                            {"built", true}}));
}

// No config is written first, so the address found must come from the program itself. Both starts
// share one home: the first leaves a state file, the test edits it, and the second has to follow
// the edit. The inner blocks make sure that one program is gone before the next step.
TEST_F(ProgramTest, FirstRunStoresThePublicServerStaysOfflineAndClosingSavesAndRestoresTheSize) {
  {
    ProgramUnderTest program(home_);
    // Waits for the address in the text and not just for the file, which can exist before it has
    // content.
    ASSERT_TRUE(eventually(
        [&] { return read_file(config_file(home_)).find(PUBLIC_SERVER) != std::string::npos; },
        seconds(30)))
        << program.stderr_text();
    const auto config = nlohmann::json::parse(read_file(config_file(home_)));
    EXPECT_EQ(config["server_url"], PUBLIC_SERVER);

    auto shown = main_window();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->width, 1200);
    EXPECT_EQ(shown->height, 800);
    // Without a network the start page keeps showing its offline state; keep a picture.
    std::this_thread::sleep_for(seconds(4));
    EXPECT_FALSE(program.wait_for_exit(std::chrono::milliseconds(100)).has_value());
    EXPECT_TRUE(save_screenshot(
        *shown, std::filesystem::path(KIVO_E2E_ARTIFACTS) / "start_page_offline.png"));

    request_close(*shown);
    // An empty optional is not equal to 0, so a program still running after 15 seconds fails here
    // too.
    EXPECT_EQ(program.wait_for_exit(seconds(15)), 0) << program.stderr_text();
  }
  const auto states = nlohmann::json::parse(read_file(window_state_file(home_)));
  ASSERT_TRUE(states.contains("main")) << states.dump();
  EXPECT_EQ(states["main"]["width"], 1200);
  EXPECT_EQ(states["main"]["height"], 800);

  // The next start comes back at the saved size.
  auto changed = states;
  // Differs from the 1200x800 of the first start, so a window of 1000x700 can only have got its
  // size from the file.
  changed["main"]["width"] = 1000;
  changed["main"]["height"] = 700;
  std::ofstream(window_state_file(home_)) << changed.dump();
  {
    ProgramUnderTest program(home_);
    std::optional<ShownWindow> shown;
    // Generous: a sanitizer build on a busy machine takes long to start and apply the size.
    ASSERT_TRUE(eventually(
        [&] {
          // main_window returns as soon as a window is there, perhaps before the saved size is
          // applied, so the outer loop keeps asking until the size fits.
          shown = main_window();
          return shown && shown->width == 1000 && shown->height == 700;
        },
        seconds(60)))
        << (shown ? std::to_string(shown->width) + "x" + std::to_string(shown->height)
                  : std::string("no window"));
    request_close(*shown);
    EXPECT_EQ(program.wait_for_exit(seconds(15)), 0) << program.stderr_text();
  }
}

TEST_F(ProgramTest, EndedBySignalsItQuitsAsAUserDoesAndKeepsTheWindowState) {
  write_config("http://127.0.0.1:9");
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // Removes what the previous round saved, so a file found below was written in this round.
    std::filesystem::remove(window_state_file(home_));
    ProgramUnderTest program(home_);
    // The signal is sent only once a window is up, so that there is a window state to save.
    ASSERT_TRUE(main_window().has_value()) << program.stderr_text();
    program.send_signal(signal);
    // Zero means that the program caught the signal and left by itself; one killed by SIGTERM,
    // number 15, would be reported as 128 + 15 = 143.
    EXPECT_EQ(program.wait_for_exit(seconds(15)), 0) << signal << ": " << program.stderr_text();
    // Parsing without exceptions turns a missing or broken file into a discarded value, which is
    // no object, so the check below fails with the signal's number and the loop goes on.
    const auto states = nlohmann::json::parse(read_file(window_state_file(home_)), nullptr, false);
    EXPECT_TRUE(states.is_object() && states.contains("main")) << signal << ": " << states.dump();
  }
}

}  // namespace
}  // namespace kivo::e2e
