// Every facility command the application's grants admit for the public chat server's pages is
// served by the framework: called from a chat page through the real gate and dispatcher, each
// answers (a value or an error about its arguments), and none is refused by the gate or answers
// that the application does not support it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/resolved_grants.h"
#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

bool is_facility_key(const std::string& key) {
  for (const char* facility :
       {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    if (key.starts_with(std::string("plugin:") + facility + "|")) return true;
  }
  return false;
}

TEST_F(ShellTest, EveryGrantedFacilityCommandIsServedForTheChatServersPages) {
  ShellApp app;
  app.show_page(CHAT_PAGE);
  std::vector<std::string> keys;
  for (const auto& granted : manifest::granted_keys()) {
    if (granted.remote && is_facility_key(granted.key)) keys.push_back(granted.key);
  }
  ASSERT_FALSE(keys.empty());
  for (const auto& key : keys) {
    // An empty argument object: commands that need arguments answer an argument error, which
    // still shows that they are served.
    const auto answer = app.call(key);
    ASSERT_TRUE(answer.has_value()) << key << " was not answered";
    if (answer->ok) continue;
    const std::string text = answer->value.is_string() ? answer->value.get<std::string>() : "";
    EXPECT_EQ(text.find("is not supported by this application"), std::string::npos)
        << key << ": " << text;
    EXPECT_EQ(text.find("not allowed by ACL"), std::string::npos) << key << ": " << text;
  }
}

}  // namespace
}  // namespace kivo::testing
