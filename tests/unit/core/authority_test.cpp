// The gate remembers pattern matches per thread; its answers must still follow the page and
// the authority asked.
#include "framework/core/authority.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/url/glob_pattern.h"
#include "framework/url/url.h"
#include "framework/url/url_pattern.h"

namespace hostkit {
namespace {

// Builds an authority with one grant: the command "probe", for the window "main", from remote
// pages that match the pattern. The text must compile, because the result is dereferenced
// unchecked.
RuntimeAuthority remote_only(const std::string& pattern_text) {
  auto main = std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile("main"));
  auto pattern = std::make_shared<const url::UrlPattern>(*url::UrlPattern::compile(pattern_text));
  ResolvedGrants grants;
  grants.allowed.emplace(
      "probe",
      std::vector<CommandGrant>{{RemoteContext{pattern, pattern_text}, {main}, {}, std::nullopt}});
  return RuntimeAuthority({}, std::move(grants));
}

// Asks as a non-local caller in window "main", so the page address alone decides the answer. The
// caller holds a pointer to the local url, which stays alive for the whole call.
bool allowed(const RuntimeAuthority& authority, const std::string& page) {
  auto url = url::Url::parse(page);
  EXPECT_TRUE(url) << page;
  const CallerIdentity caller{"main", "main", false, url ? &*url : nullptr};
  return authority.resolve_access("probe", caller, true).has_value();
}

TEST(RuntimeAuthority, RemoteAnswersFollowThePageAndTheAuthority) {
  const RuntimeAuthority kivo = remote_only("https://chat.kivo.ai/*");
  const RuntimeAuthority other = remote_only("https://chat.example.org/*");
  // The first round meets fresh pages and the later ones repeat them. Asking both authorities
  // about the same page in turn catches a memory keyed by the page alone: the second would get the
  // first one's answer.
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(allowed(kivo, "https://chat.kivo.ai/app"));
    EXPECT_FALSE(allowed(other, "https://chat.kivo.ai/app"));
    EXPECT_FALSE(allowed(kivo, "https://chat.example.org/app"));
    EXPECT_TRUE(allowed(other, "https://chat.example.org/app"));
    EXPECT_TRUE(allowed(kivo, "https://chat.kivo.ai/app"));
    // Same host and path as an admitted page, so this refusal comes from the scheme.
    EXPECT_FALSE(allowed(kivo, "http://chat.kivo.ai/app"));
  }
  // A copy answers like its source; one made after the source is gone too.
  RuntimeAuthority copy = kivo;
  EXPECT_TRUE(allowed(copy, "https://chat.kivo.ai/app"));
  EXPECT_FALSE(allowed(copy, "https://chat.example.org/app"));
  // The copy has already answered for both pages under its old grants; after the assignment both
  // answers must flip.
  copy = other;
  EXPECT_FALSE(allowed(copy, "https://chat.kivo.ai/app"));
  EXPECT_TRUE(allowed(copy, "https://chat.example.org/app"));
}

TEST(RuntimeAuthority, AuthoritiesMadeOneAfterAnotherDoNotShareRememberedMatches) {
  // Each authority is gone before the next is made, so its patterns' memory may be reused.
  for (int round = 0; round < 20; ++round) {
    // Even rounds expect admission and odd rounds refusal for the same page, so a match left over
    // from the round before gives the wrong answer.
    const bool even = round % 2 == 0;
    const RuntimeAuthority authority =
        remote_only(even ? "https://chat.kivo.ai/*" : "https://chat.example.org/*");
    EXPECT_EQ(allowed(authority, "https://chat.kivo.ai/app"), even) << round;
  }
}

TEST(RuntimeAuthority, WindowLabelsMatchPlainNamesExactlyAndWildcardsAsPatterns) {
  auto glob = [](const char* text) {
    return std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile(text));
  };
  ResolvedGrants grants;
  // A local grant has no page pattern, which leaves the window label as the deciding part. One
  // matching pattern out of the four is enough.
  grants.allowed.emplace(
      "local", std::vector<CommandGrant>{{LocalContext{},
                                          {glob("main"), glob("kivo-*"), glob("w?"), glob("[ab]x")},
                                          {},
                                          std::nullopt}});
  const RuntimeAuthority authority({}, std::move(grants));
  // The star may match nothing, so "kivo-" passes, while "w?" wants exactly one more character:
  // "w1" passes, "w" and "w12" do not. "[ab]x" admits "ax" but not its own text, which shows that
  // a bracket set is treated as a pattern and not compared as a plain name.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"main", true},   {"Main", false}, {"main2", false}, {"mai", false},   {"", false},
      {"kivo-1", true}, {"kivo-", true}, {"kivo", false},  {"w1", true},     {"w", false},
      {"w12", false},   {"ax", true},    {"cx", false},    {"[ab]x", false},
  };
  for (const auto& [label, admitted] : cases) {
    const CallerIdentity caller{label, label, true, nullptr};
    EXPECT_EQ(authority.resolve_access("local", caller, true).has_value(), admitted) << label;
  }
}

}  // namespace
}  // namespace hostkit
