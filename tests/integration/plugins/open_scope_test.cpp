/*
 * Turns the shell plugin's settings into a scope and asks that scope which targets a page may
 * open. Faulty settings already fail in from_config, while an unwanted target fails only in check,
 * so each test asserts the scope before using it.
 */
#include "framework/plugins/shell/open_scope.h"

#include <gtest/gtest.h>

namespace hostkit::plugins {
namespace {

TEST(OpenScope, DefaultPatternAdmitsMailTelephoneAndWebAddressesOnly) {
  auto scope = OpenScope::from_config({{"open", true}});
  ASSERT_TRUE(scope);
  struct Case {
    std::string target;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://chat.kivo.ai/app?chatId=1", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:12345", true},
      {"https://a", false},  // one word character but nothing after it
      {"https://ab", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"-e https://example.com", false},
      {"ftp://example.com", false},
      {"HTTPS://EXAMPLE.COM", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto checked = scope->check(c.target);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.target;
    if (!checked) {
      EXPECT_EQ(checked.error(),
                "Scoped command argument at position 0 was found, but failed regex validation "
                "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
    }
  }
}

TEST(OpenScope, WithoutSettingsPagesOpenNothing) {
  // Absent, empty and false settings are all valid. They give a scope without a pattern, and that
  // scope refuses even an ordinary web address.
  for (const auto& config :
       {nlohmann::json(nullptr), nlohmann::json::object(), nlohmann::json({{"open", false}})}) {
    auto scope = OpenScope::from_config(config);
    ASSERT_TRUE(scope);
    EXPECT_FALSE(scope->pattern());
    EXPECT_FALSE(scope->check("https://example.com"));
  }
}

TEST(OpenScope, OwnPatternAndBadSettings) {
  auto own = OpenScope::from_config({{"open", "^https://docs\\.kivo\\.ai/"}});
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->check("https://docs.kivo.ai/start"));
  EXPECT_FALSE(own->check("https://chat.kivo.ai/"));

  // A broken expression and a value of the wrong type are both errors, not a silent "nothing
  // allowed".
  EXPECT_FALSE(OpenScope::from_config({{"open", "(unclosed"}}));
  EXPECT_FALSE(OpenScope::from_config({{"open", 3}}));
}

}  // namespace
}  // namespace hostkit::plugins
