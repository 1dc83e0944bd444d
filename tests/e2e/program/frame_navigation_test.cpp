// Which navigations of a chat session page reach the system's opener, in the real engine: the
// page's own (a click, a script) do; the frames it embeds never do.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "tests/e2e/program/program_under_test.h"
#include "tests/e2e/program/stub_chat_server.h"
#include "tests/e2e/program/temp_home.h"
#include "tests/e2e/program/x_display.h"
#include "tests/e2e/program/x_input.h"

namespace kivo::e2e {
namespace {

using std::chrono::seconds;

// The system's opener replaced by one that logs every address it is handed: the default
// handler of the web and mail schemes is a program of the test's own.
class FrameNavigationTest : public TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    const auto opener = home_ / "log-opener";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << log_file().string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home_ / "data" / "applications");
    std::ofstream(home_ / "data" / "applications" / "kivo-log-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Log opener\nExec=" << opener.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
           "x-scheme-handler/mailto;x-scheme-handler/tel;\n";
    std::ofstream(home_ / "mimeapps.list") << "[Default Applications]\n"
                                              "x-scheme-handler/http=kivo-log-opener.desktop\n"
                                              "x-scheme-handler/https=kivo-log-opener.desktop\n"
                                              "x-scheme-handler/mailto=kivo-log-opener.desktop\n"
                                              "x-scheme-handler/tel=kivo-log-opener.desktop\n";
  }

  std::filesystem::path log_file() const { return home_ / "opened.log"; }
  std::string opened() const { return read_file(log_file()); }

  void write_config(const std::string& server_url) {
    std::filesystem::create_directories(config_file(home_).parent_path());
    std::ofstream(config_file(home_)) << nlohmann::json{{"server_url", server_url}}.dump();
  }
};

std::string requests_text(const StubChatServer& server) {
  std::string text = server.origin() + ":";
  for (const auto& request : server.requests())
    text += " " + request.method + " " + request.path;
  return text + "\n";
}

TEST_F(FrameNavigationTest, FramesNeverReachTheOpenerWhileThePagesOwnNavigationsDo) {
  StubChatServer chat;
  StubChatServer elsewhere;
  const std::string other = elsewhere.origin();                           // another port
  const std::string other_host = "http://localhost:" + other.substr(17);  // another host
  chat.serve_page("/", "<script>location.replace('/app?chatId=1');</script>");
  // A chat session page with frames of other origins, one that navigates itself by script; then
  // the page's own script-started navigations to another origin and to a mail address; then a
  // link over the whole page for the user's click.
  chat.serve_page("/app", R"HTML(<html><head><title>chat</title><style>
#__kivo_connectivity_overlay__ { display: none !important; }
#out { position: fixed; inset: 0; z-index: 10; background: #eee; }
</style></head><body>
<a id="out" href=")HTML" + other_host +
                              R"HTML(/clicked">out</a>
<iframe src=")HTML" + other_host +
                              R"HTML(/ad"></iframe>
<iframe src=")HTML" + other + R"HTML(/frame"></iframe>
<iframe src="mailto:frame@example.com"></iframe>
<iframe src="tel:+4912345"></iframe>
<script>
window.addEventListener('load', () => {
  setTimeout(() => { location.href = ')HTML" +
                              other_host + R"HTML(/scripted'; }, 1500);
  setTimeout(() => { location.href = 'mailto:team@example.com'; }, 3000);
  setTimeout(() => { fetch('/report', { method: 'POST', body: 'still here' }); }, 4500);
});
</script></body></html>)HTML");
  elsewhere.serve_page("/ad", "<script>location.replace('/ad2');</script>");
  elsewhere.serve_page("/ad2", "ad");
  elsewhere.serve_page("/frame", "frame");
  elsewhere.serve_page("/scripted", "<script>fetch('/report', {method: 'POST'});</script>");
  elsewhere.serve_page("/clicked", "<script>fetch('/report', {method: 'POST'});</script>");
  write_config(chat.origin());

  ProgramUnderTest program(home_, {}, {"XDG_DATA_HOME=" + (home_ / "data").string()});
  ASSERT_TRUE(chat.wait_for([](const StubRequest& r) { return r.path == "/report"; }, seconds(60)))
      << program.stderr_text() << requests_text(chat) << requests_text(elsewhere) << opened();
  // The frames loaded in place, the one that navigated itself included.
  for (const char* path : {"/ad2", "/frame"}) {
    EXPECT_TRUE(
        elsewhere.wait_for([&](const StubRequest& r) { return r.path == path; }, seconds(1)))
        << path;
  }
  ASSERT_TRUE(
      eventually([&] { return opened().find("mailto:team") != std::string::npos; }, seconds(10)))
      << opened();
  // Only the page's own navigations were handed over, in the order they came; the page stayed.
  EXPECT_EQ(opened(), other_host + "/scripted\nmailto:team@example.com\n");
  EXPECT_EQ(chat.reports(), std::vector<std::string>{"still here"});

  // The user's click on a link to another origin opens it outside without loading it here.
  auto window = find_shown_window("Kivo");
  if (!window) window = find_shown_window("KIVO");
  ASSERT_TRUE(window.has_value());
  click_middle(*window);
  ASSERT_TRUE(
      eventually([&] { return opened().find("/clicked") != std::string::npos; }, seconds(10)))
      << opened();
  EXPECT_EQ(opened(),
            other_host + "/scripted\nmailto:team@example.com\n" + other_host + "/clicked\n");
  EXPECT_FALSE(elsewhere.wait_for([](const StubRequest& r) { return r.path == "/clicked"; },
                                  std::chrono::milliseconds(500)));
  EXPECT_TRUE(elsewhere.reports().empty());
}

}  // namespace
}  // namespace kivo::e2e
