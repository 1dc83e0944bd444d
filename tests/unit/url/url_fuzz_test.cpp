// Seeded random inputs: the parser and the pattern compiler must neither crash nor hang, and
// parsing a serialisation must give the same serialisation.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/url/glob_pattern.h"
#include "framework/url/url.h"
#include "framework/url/url_pattern.h"

namespace hostkit::url {
namespace {

// Pieces that steer random text into the parser's interesting states.
const char* const FRAGMENTS[] = {"http:",    "https://",
                                 "file:",    "//",
                                 "/",        "\\",
                                 "..",       ".",
                                 "%2e",      "%",
                                 "%41",      "@",
                                 ":",        "[",
                                 "]",        "::",
                                 "?",        "#",
                                 "xn--",     "C|",
                                 "0x",       "255.",
                                 "\xC3\x9F", "\xE2\x80\x8D",
                                 "\xD9\x8A", "\xEF\xBC\x8E",
                                 "\xFF",     "\t",
                                 " ",        "a",
                                 "1",        "{",
                                 "*",        "(",
                                 ")"};

// Joins 0 to 24 pieces, each of them one raw byte about a third of the time and a fragment
// otherwise. The text can therefore hold NUL bytes and broken UTF-8, which is why it is built and
// passed on as std::string and not as a C string.
std::string random_input(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> fragment(0, std::size(FRAGMENTS) - 1);
  std::string text;
  // The length is drawn once, in the loop's initialiser; a draw of 0 gives the empty string, which
  // is a useful input too.
  for (int i = length(rng); i > 0; --i) {
    if (kind(rng) == 0) {
      text.push_back(static_cast<char>(byte(rng)));
    } else {
      text += FRAGMENTS[fragment(rng)];
    }
  }
  return text;
}

TEST(UrlFuzz, ParsingIsTotalAndSerialisationIsStable) {
  // A fixed seed makes a failing input come back on the next run with the same standard library.
  std::mt19937 rng(20240611);
  auto base = Url::parse("https://user:pw@chat.kivo.ai:8443/app/x?chatId=1#f");
  ASSERT_TRUE(base);
  int parsed_count = 0;
  for (int i = 0; i < 25000; ++i) {
    const std::string input = random_input(rng);
    // Odd rounds resolve against the base and even rounds have none, so relative text is tried
    // both where it can succeed and where it must fail.
    auto url = Url::parse(input, (i % 2) != 0 ? &*base : nullptr);
    if (!url) {
      EXPECT_FALSE(url.error().description.empty());
      continue;
    }
    ++parsed_count;
    // No base is passed here, because a serialised URL has to be absolute and parse on its own.
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << "serialisation of " << testing::PrintToString(input)
                       << " does not parse: " << url->href();
    ASSERT_EQ(again->href(), url->href()) << testing::PrintToString(input);
    // The setters take any text as well.
    Url copy = *url;
    // The setters run one after another on the same copy, so each meets the state the earlier ones
    // left. What they accept is not checked, only that the result still serialises to something
    // that parses back to itself.
    copy.set_host(input);
    copy.set_pathname(input);
    copy.set_search(input);
    copy.set_hash(input);
    copy.set_port(input);
    copy.set_protocol(input);
    auto after_setters = Url::parse(copy.href());
    ASSERT_TRUE(after_setters) << copy.href();
    ASSERT_EQ(after_setters->href(), copy.href());
  }
  // Guards against an empty success: if nearly every input were refused, the checks after the
  // `continue` would hardly run.
  EXPECT_GT(parsed_count, 1000);
}

TEST(UrlFuzz, PatternCompilationAndMatchingAreTotal) {
  std::mt19937 rng(7);
  int compiled = 0;
  for (int i = 0; i < 4000; ++i) {
    // The fixed scheme prefix gives the pattern a chance to compile without a base URL; fully
    // random text would seldom get as far as matching.
    const std::string text = "https://" + random_input(rng);
    auto pattern = UrlPattern::compile(text);
    auto glob = GlobPattern::compile(random_input(rng));
    const std::string candidate = "https://" + random_input(rng);
    // A refused pattern is a valid outcome. For one that compiles, the answer of matches is
    // dropped, since the test only asks that the call returns.
    if (pattern) {
      ++compiled;
      (void)pattern->matches(candidate);
    }
    if (glob) (void)glob->matches(candidate);
  }
  // Only the URL patterns are counted, to show that matching was really reached.
  EXPECT_GT(compiled, 100);
}

}  // namespace
}  // namespace hostkit::url
