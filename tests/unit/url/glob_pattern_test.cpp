/*
 * Compiles glob patterns and matches them against whole texts, with malformed patterns refused
 * when they are compiled.
 */
#include "framework/url/glob_pattern.h"

#include <gtest/gtest.h>

namespace hostkit::url {
namespace {

// A match must cover the whole text, so main doesn't match main2. In *-*-end one star can take
// "b-c" or "a-b", but a-end has one dash too few. A ] directly after the opening bracket is a
// member of the class.
TEST(GlobPattern, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "kivo-1234", true},
      {"kivo-*", "kivo-", true},
      {"kivo-*", "kivo-abc", true},
      {"kivo-*", "main", false},
      {"*-*-end", "a-b-c-end", true},
      {"*-*-end", "a-end", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"m?n", "m\xC3\xA4n", true},  // "?" is one character, not one byte
      {"[mw]ain", "wain", true},
      {"[mw]ain", "rain", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[]]", "]", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
  };
  for (const Case& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

// A reversed range such as [z-a] is an error, not an empty class.
TEST(GlobPattern, RejectsMalformedClasses) {
  for (const char* pattern : {"[abc", "[", "main[", "[z-a]"}) {
    auto glob = GlobPattern::compile(pattern);
    EXPECT_FALSE(glob) << pattern;
  }
}

// The text has no b, so a matcher that backtracks over every star would try an enormous number of
// splits before giving up.
TEST(GlobPattern, ManyStarsStayFast) {
  auto glob = GlobPattern::compile("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob);
  EXPECT_FALSE(glob->matches(std::string(5000, 'a')));
}

}  // namespace
}  // namespace hostkit::url
