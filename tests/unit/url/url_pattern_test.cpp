/*
 * Checks which URLs a UrlPattern admits, which pattern texts it refuses and what its groups
 * capture. Patterns are built in two ways: compile lets parts left out of the text match anything,
 * while create follows the standard reading and takes a base URL and options. Most cases are table
 * rows run through matches for a yes or no, and exec is used where the captured groups matter. The
 * tests keep no state between them, so a row or a test can be added without regard to order.
 */
#include "framework/url/url_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace hostkit::url {
namespace {

constexpr const char* PUBLIC_CHAT_PATTERN = "https://chat.kivo.ai/*";

// The pattern is compared part by part with the parsed URL, not as text. That is why ":443" is
// admitted as the default port and credentials make no difference, while a URL that merely has the
// wanted origin in its path, or a host that merely begins with the wanted name, is refused. Text
// that does not parse as a URL is no match and not an error.
TEST(UrlPattern, PublicChatPatternAdmitsOnlyThatHttpsOrigin) {
  auto pattern = UrlPattern::compile(PUBLIC_CHAT_PATTERN);
  ASSERT_TRUE(pattern) << pattern.error();
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://chat.kivo.ai", true},
      {"https://chat.kivo.ai/", true},
      {"https://chat.kivo.ai/app?chatId=42#m", true},
      {"https://CHAT.kivo.ai:443/x", true},  // default port, host case folded
      {"https://user:pw@chat.kivo.ai/", true},
      {"http://chat.kivo.ai/", false},
      {"https://chat.kivo.ai:8443/", false},
      {"https://other.kivo.ai/", false},
      {"https://chat.kivo.ai.evil.example/", false},
      {"https://evil.example/https://chat.kivo.ai/", false},
      {"wss://chat.kivo.ai/", false},
      {"hostkit://localhost/index.html", false},
      {"not a url", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pattern->matches(c.url), c.admitted) << c.url;
}

// With compile, a missing query or fragment matches anything, and so does a path that is missing
// or just "/". A path or query that is spelled out stays exact: "/app" admits "/app?chatId=1#x"
// but not "/app/x", and "?x=1" refuses "?x=2". A port must agree as well, so ":8443" does not
// admit the default port.
TEST(UrlPattern, GrantReadingMakesLeftOutPartsWildcards) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://h.example", "https://h.example/a/b?c#d", true},
      {"https://h.example/", "https://h.example/a/b?c#d", true},
      {"https://h.example/?", "https://h.example/a?c", true},
      {"https://h.example/#", "https://h.example/a#d", true},
      {"https://h.example/app", "https://h.example/app?chatId=1#x", true},
      {"https://h.example/app", "https://h.example/app/x", false},
      {"https://h.example/app?x=1", "https://h.example/app?x=2", false},
      {"https://h.example:8443/*", "https://h.example:8443/a", true},
      {"https://h.example:8443/*", "https://h.example/a", false},
      {"http{s}?://h.example/*", "http://h.example/a", true},
      {"https://*.example/*", "https://a.b.example/x", true},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    // A fatal check is needed before the dereference below; it ends the whole test, so later rows
    // are not tried once one pattern fails to compile.
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->matches(c.url), c.matches) << c.pattern << " vs " << c.url;
  }
  // The standard reading keeps "/" exact.
  auto standard = UrlPattern::create("https://h.example/", std::nullopt);
  ASSERT_TRUE(standard);
  EXPECT_TRUE(standard->matches("https://h.example/"));
  EXPECT_FALSE(standard->matches("https://h.example/a"));
}

TEST(UrlPattern, ComponentPatternsOfThePublicChatPattern) {
  auto pattern = UrlPattern::compile(PUBLIC_CHAT_PATTERN);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->component_pattern(Component::protocol), "https");
  EXPECT_EQ(pattern->component_pattern(Component::username), "*");
  EXPECT_EQ(pattern->component_pattern(Component::password), "*");
  EXPECT_EQ(pattern->component_pattern(Component::hostname), "chat.kivo.ai");
  EXPECT_EQ(pattern->component_pattern(Component::port), "");
  EXPECT_EQ(pattern->component_pattern(Component::pathname), "/*");
  EXPECT_EQ(pattern->component_pattern(Component::search), "*");
  EXPECT_EQ(pattern->component_pattern(Component::hash), "*");
  // The text is handed back as it was given, not rebuilt from the component patterns.
  EXPECT_EQ(pattern->text(), PUBLIC_CHAT_PATTERN);
}

TEST(UrlPattern, RejectsPatternsThatDoNotCompile) {
  // In order: a relative pattern without a base, an unclosed group, a colon without a name, a
  // second group left open, the same name used twice, and a group whose regular expression has an
  // unclosed character class.
  for (const char* text :
       {"/app/*", "https://h.example/(", "https://h.example/:", "https://h.example/(a)(",
        "https://h.example/:a/:a", "https://h.example/([a-)"}) {
    EXPECT_FALSE(UrlPattern::compile(text)) << text;
  }
}

TEST(UrlPattern, ExecReportsNamedAndRegexpGroups) {
  // The first group takes only "v" and digits, so "v2" fits and "x2" makes the whole path fail.
  // The "*" after the second name lets it span several segments.
  auto pattern = UrlPattern::create("https://h.example/api/:version(v\\d+)/:rest*", std::nullopt);
  ASSERT_TRUE(pattern) << pattern.error();
  auto result = pattern->exec("https://h.example/api/v2/chats/7", std::nullopt);
  ASSERT_TRUE(result);
  // Results are indexed by the Component value, so the enum's order and the result array have to
  // stay in step.
  const auto& groups = (*result)[static_cast<std::size_t>(Component::pathname)].groups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, "version");
  EXPECT_EQ(groups[0].second, "v2");
  EXPECT_EQ(groups[1].first, "rest");
  // The slash before the repeated group belongs to the separator and is not captured, but the
  // slash between its segments is: "/chats/7" gives "chats/7".
  EXPECT_EQ(groups[1].second, "chats/7");
  EXPECT_FALSE(pattern->exec("https://h.example/api/x2/chats", std::nullopt));
}

TEST(UrlPattern, IgnoreCaseOption) {
  // "/App/" and "/aPP/" differ only in case, so the option alone decides between the match here
  // and the refusal of the default pattern below.
  auto pattern = UrlPattern::create("https://h.example/App/*", std::nullopt, {.ignore_case = true});
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->matches("https://h.example/aPP/x"));
  auto exact = UrlPattern::create("https://h.example/App/*", std::nullopt);
  EXPECT_FALSE(exact->matches("https://h.example/aPP/x"));
}

// Path text without a leading slash is canonicalised behind a placeholder segment; dot
// segments that climb above the text's start take the placeholder with them.
TEST(UrlPattern, PathTextThatClimbsAboveItsStartIsRefused) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: refused
  };
  // The first segment is kept as plain text, so a leading ".." or "%2e%2e" comes back unchanged.
  // Later dot segments are resolved: "a/./b/../c" loses "." and "b" and gives "a/c". In "a/.." the
  // ".." removes the first segment itself, so nothing is left that could be returned, and the text
  // is refused.
  const Case cases[] = {
      {"a/b", "a/b"},           {"a/./b/../c", "a/c"},  {"-a", "-a"},      {"..", ".."},
      {"%2e%2e/x", "%2e%2e/x"}, {"a b", "a%20b"},       {"./..", nullptr}, {"a/..", nullptr},
      {"x/../-z", nullptr},     {"a/../../b", nullptr},
  };
  for (const Case& c : cases) {
    const auto canonical = pattern::canonicalize_pathname(c.text);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(canonical) << c.text << " gave " << canonical.value_or("");
    } else {
      ASSERT_TRUE(canonical) << c.text;
      EXPECT_EQ(*canonical, c.canonical) << c.text;
    }
  }
  // Such text in a pattern (here after a name) is a clear refusal, not an exception.
  for (const char* text : {":m./..", ":m{x/../-z}"}) {
    const auto refused = UrlPattern::create(text, "https://example.com/x/");
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), "invalid pathname") << text;
  }
  // The name ends at the dot, which leaves ".json" as fixed text. The relative pattern is placed
  // in the base's directory, so it matches "/x/a.json".
  const auto kept = UrlPattern::create(":m.json", "https://example.com/x/");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(kept->matches("https://example.com/x/a.json"));
}

TEST(UrlPattern, PathologicalExpressionEndsWithoutAMatch) {
  // A run of n letters can be split into "a" and "aa" in a number of ways that grows like the
  // Fibonacci numbers: 5 letters have 8 splits. The subject has 200 letters and no final "c", so
  // every split fails, and trying them all would never end in practice. The matcher has to give up
  // or avoid that work and report no match.
  auto pattern = UrlPattern::create("https://h.example/((?:a|aa)*c)", std::nullopt);
  ASSERT_TRUE(pattern) << pattern.error();
  const std::string url = "https://h.example/" + std::string(200, 'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pattern->matches(url));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace hostkit::url
