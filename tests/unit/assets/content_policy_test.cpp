/*
 * Pins how a policy text splits into named directives with their sources, and that writing a tidy
 * policy back gives the same text.
 */
#include "framework/core/assets/content_policy.h"

#include <gtest/gtest.h>

namespace hostkit {
namespace {

TEST(ContentPolicy, WellFormedPolicyWritesBackUnchanged) {
  const std::string text =
      "default-src 'self'; base-uri 'none'; form-action 'none'; object-src 'none'; frame-src "
      "'none'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self' "
      "'unsafe-inline'; connect-src 'self' https://chat.kivo.ai";
  const ContentPolicy policy = parse_content_policy(text);
  ASSERT_EQ(policy.directives.size(), 9u);
  EXPECT_EQ(policy.directives[5].name, "img-src");
  EXPECT_EQ(policy.directives[5].sources, (std::vector<std::string>{"'self'", "data:"}));
  EXPECT_EQ(write_content_policy(policy), text);
}

TEST(ContentPolicy, StraySeparatorsAndWhiteSpaceAreDropped) {
  // Tabs and runs of spaces become one space, empty pieces between semicolons vanish, and the
  // directive without sources stays, so two directives remain, joined by a semicolon and a space.
  EXPECT_EQ(write_content_policy(parse_content_policy(" ;; img-src\t'self'  data: ;; a ;")),
            "img-src 'self' data:; a");
  EXPECT_TRUE(parse_content_policy("").directives.empty());
  EXPECT_TRUE(parse_content_policy(" ; ;").directives.empty());
}

}  // namespace
}  // namespace hostkit
