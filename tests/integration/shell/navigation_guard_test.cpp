/*
 * Asks the runtime whether a navigation may go ahead and checks which targets went to the system
 * instead. The decision rests on the recorded current page, which is one value shared by all
 * windows. Most tests set that value directly; the last one sets it through real page loads. A
 * refused navigation leaves its target in opened_targets, unless the system open fails.
 */
#include <gtest/gtest.h>

#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

// What the page-load hook records; set directly so the guard is judged on its own.
void record_page(ShellApp& app, const char* url) {
  *app.state().current_page_url.write() = *hostkit::url::Url::parse(url);
}

// Without a recorded page there is no chat session to protect, so even a mailto link is left to
// the window.
TEST_F(ShellTest, BeforeAnyPageIsRecordedEveryNavigationIsAllowed) {
  ShellApp app;
  for (const char* target : {LOCAL_PAGE, OTHER_PAGE, "mailto:a@example.com"}) {
    EXPECT_TRUE(app.runtime().request_navigation("main", target)) << target;
  }
  EXPECT_TRUE(app.runtime().opened_targets().empty());
}

TEST_F(ShellTest, LinksLeavingAChatSessionOpenInTheSystemAndStayOutOfTheWindow) {
  ShellApp app;
  record_page(app, CHAT_PAGE);
  // A target stays in the window when scheme, host and port all match the chat page. Port 443 is
  // the https default and so matches, while plain http and port 8443 do not. The about and data
  // targets stay although they have no host.
  const std::pair<const char*, bool> cases[] = {
      {"https://Example.com", false},
      {"https://chat.kivo.ai/app?chatId=43", true},
      {"https://chat.kivo.ai:443/x", true},
      {"http://chat.kivo.ai/", false},
      {"https://chat.kivo.ai:8443/", false},
      {"mailto:someone@example.com", false},
      {"tel:+4912345", false},
      {"about:blank", true},
      {"data:text/plain,x", true},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& [target, allowed] : cases) {
    EXPECT_EQ(app.runtime().request_navigation("main", target), allowed) << target;
  }
  // Successful opens print nothing; only a failed one is reported.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The system receives the serialised target.
  EXPECT_EQ(app.runtime().opened_targets(),
            (std::vector<std::string>{"https://example.com/", "http://chat.kivo.ai/",
                                      "https://chat.kivo.ai:8443/", "mailto:someone@example.com",
                                      "tel:+4912345"}));
}

TEST_F(ShellTest, AFailedOpenIsReportedOnStderrAndTheNavigationStillRefused) {
  ShellApp app;
  record_page(app, CHAT_PAGE);
  app.runtime().refuse_system_opens("no handler");
  ::testing::internal::CaptureStderr();
  // A failed open does not fall back to loading the link in the window, which would end the chat
  // session.
  const bool allowed = app.runtime().request_navigation("main", "https://Example.com/a b");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(allowed);
  EXPECT_EQ(err, "Failed to open external URL in default browser: https://example.com/a%20b\n");
}

TEST_F(ShellTest, OutsideAChatSessionExternalLinksLoadInTheWindow) {
  ShellApp app;
  for (const char* page :
       {"https://chat.kivo.ai/app/settings", "https://chat.kivo.ai/chat?chatId=1",
        "https://chat.kivo.ai/app?chatid=1", LOCAL_PAGE}) {
    // These pages come close to a chat session without being one: the first has no chatId, the
    // second has another path and the third spells the key in lower case.
    record_page(app, page);
    for (const char* target : {OTHER_PAGE, "mailto:someone@example.com"}) {
      EXPECT_TRUE(app.runtime().request_navigation("main", target)) << page << " -> " << target;
    }
  }
  EXPECT_TRUE(app.runtime().opened_targets().empty());
}

// Through real page loads: the last page loaded in any window decides for all of them.
TEST_F(ShellTest, PageLoadsInAnyWindowDecideWhichLinksLeave) {
  ShellApp app;
  hostkit::WindowDefinition other;
  other.label = "other";
  other.url = hostkit::ExternalUrl{"https://chat.kivo.ai/"};
  ASSERT_TRUE(app.handle().build_window(other));
  app.show_page(CHAT_PAGE);
  // Window other shows a page that is no chat session, yet its link is refused because window main
  // loaded the chat page last.
  EXPECT_FALSE(app.runtime().request_navigation("other", OTHER_PAGE));
  app.runtime().load_page("other", "https://chat.kivo.ai/app/settings");
  EXPECT_TRUE(app.runtime().request_navigation("main", OTHER_PAGE));
  // Only the refused navigation reached the system; the allowed one added nothing.
  EXPECT_EQ(app.runtime().opened_targets(), std::vector<std::string>{OTHER_PAGE});
}

}  // namespace
}  // namespace kivo::testing
