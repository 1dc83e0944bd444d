/*
 * Compares the ordered pairs parsed from form-encoded text with expected lists.
 */
#include "framework/url/form_urlencoded.h"

#include <gtest/gtest.h>

namespace hostkit::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Only the first = splits a piece, so a=b=c has the value b=c. Without one the value is empty.
// Plus signs turn into spaces while %2B yields a real plus, and incomplete escapes such as %zz and
// %4 stay as written.
TEST(FormUrlencoded, SplitsDecodesAndSkipsEmptyPieces) {
  EXPECT_EQ(parse_form_urlencoded(""), Pairs{});
  EXPECT_EQ(parse_form_urlencoded("chatId=42"), (Pairs{{"chatId", "42"}}));
  EXPECT_EQ(parse_form_urlencoded("x=1&chatId"), (Pairs{{"x", "1"}, {"chatId", ""}}));
  EXPECT_EQ(parse_form_urlencoded("&&a=1&&b=&"), (Pairs{{"a", "1"}, {"b", ""}}));
  EXPECT_EQ(parse_form_urlencoded("a=b=c"), (Pairs{{"a", "b=c"}}));
  EXPECT_EQ(parse_form_urlencoded("=v"), (Pairs{{"", "v"}}));
  EXPECT_EQ(parse_form_urlencoded("chat%49d=1"), (Pairs{{"chatId", "1"}}));
  EXPECT_EQ(parse_form_urlencoded("q=a+b%2Bc"), (Pairs{{"q", "a b+c"}}));
  EXPECT_EQ(parse_form_urlencoded("q=%zz%4"), (Pairs{{"q", "%zz%4"}}));
  EXPECT_EQ(parse_form_urlencoded("q=%C3%A4"), (Pairs{{"q", "\xC3\xA4"}}));
  // Bytes that are not UTF-8 become U+FFFD.
  EXPECT_EQ(parse_form_urlencoded("q=%FF"), (Pairs{{"q", "\xEF\xBF\xBD"}}));
}

}  // namespace
}  // namespace hostkit::url
