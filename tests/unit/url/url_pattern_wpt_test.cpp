// Runs the web-platform-tests URL Pattern data (urlpatterntestdata.json) against UrlPattern
// as the standard defines it (UrlPattern::create and exec).
//
// Skipped case group, with its reason:
// - patterns whose regular expressions use the set notation of the "v" flag ("[\d&&[0-1]]",
//   "[[a-z]--a]"), 4 cases: the regular-expression engine implements the Unicode mode
//   without that notation.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "framework/url/url_pattern.h"
#include "tests/unit/url/wpt_data.h"

namespace hostkit::url {
namespace {

using nlohmann::json;
using testing::load_wpt_json;

// Pairs the key names of the test data with the enum. The array has COMPONENT_COUNT slots, so a
// surplus entry does not compile, but a missing one would leave a null name that the loops below
// would use.
constexpr std::array<std::pair<const char*, Component>, COMPONENT_COUNT> COMPONENTS = {{
    {"protocol", Component::protocol},
    {"username", Component::username},
    {"password", Component::password},
    {"hostname", Component::hostname},
    {"port", Component::port},
    {"pathname", Component::pathname},
    {"search", Component::search},
    {"hash", Component::hash},
}};

// Works on the dumped JSON text of the pattern, so it finds the notation wherever it stands in the
// arguments. "([[a-z]--a])" is caught by "([[" and "[\d&&[0-1]]" by "&&[". The search is only
// textual, so the test pins the number of skipped cases to notice when it catches more or fewer.
bool uses_unsupported_feature(const json& c) {
  const std::string text = c["pattern"].dump();
  return text.find("([[") != std::string::npos || text.find("&&[") != std::string::npos;
}

UrlPatternInit init_from(const json& dict) {
  UrlPatternInit init;
  // Only keys that are present are set. A key left out and a key holding "" are different inputs,
  // so an absent one must not be filled with an empty string.
  for (const auto& [name, component] : COMPONENTS) {
    if (dict.contains(name)) init[component] = dict[name].get<std::string>();
  }
  if (dict.contains("baseURL")) init.base_url = dict["baseURL"].get<std::string>();
  return init;
}

// A missing key counts as an empty list, so callers need not test for it.
bool in_list(const json& c, const char* key, const char* component) {
  if (!c.contains(key)) return false;
  for (const json& item : c[key]) {
    if (item == component) return true;
  }
  return false;
}

// Builds the pattern as the standard's constructor would, from the case's arguments.
std::expected<UrlPattern, std::string> construct(const json& args) {
  // No arguments at all means a pattern from an empty dictionary. This has to come first, because
  // the code below reads args[0].
  if (args.empty()) return UrlPattern::create(UrlPatternInit{});
  UrlPatternOptions options;
  std::optional<std::string> base;
  // Argument 0 is the pattern itself; the rest are told apart by type, a string being the base URL
  // and an object the options.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].is_string()) {
      // A base URL is only accepted right after a string pattern.
      if (i != 1 || !args[0].is_string()) return std::unexpected("base URL not allowed here");
      base = args[i].get<std::string>();
    } else if (args[i].is_object()) {
      options.ignore_case = args[i].value("ignoreCase", false);
    }
  }
  if (args[0].is_string()) {
    // With no base, the constructor string is first parsed for its error alone. The parsed result
    // is dropped, and create gets the original string.
    if (!base) {
      auto init = pattern::parse_constructor_string(args[0].get<std::string>());
      if (!init) return std::unexpected(init.error());
    }
    return UrlPattern::create(args[0].get<std::string>(), base, options);
  }
  // No base can be lost here: a string after a dictionary pattern has already been refused in the
  // loop.
  return UrlPattern::create(init_from(args[0]), options);
}

// Returns an empty string when all is well, otherwise the first difference. The case must hold
// expected_obj as an object, which the caller checks first, because operator[] on a const json
// does not allow a missing key.
std::string check_pattern_strings(const UrlPattern& p, const json& c) {
  // Components the case names, and those it expects to be exactly empty; the others are
  // covered by the match results.
  for (const auto& [name, component] : COMPONENTS) {
    std::string expected;
    if (c["expected_obj"].contains(name)) {
      expected = c["expected_obj"][name].get<std::string>();
    } else if (in_list(c, "exactly_empty_components", name)) {
      expected = "";
    } else {
      continue;
    }
    if (p.component_pattern(component) != expected) {
      return std::string(name) + " pattern is \"" + p.component_pattern(component) +
             "\", expected \"" + expected + "\"";
    }
  }
  return {};
}

std::string check_match(const UrlPattern& p, const json& c) {
  // A case without inputs is run as a match against an empty dictionary.
  const json inputs = c.value("inputs", json::array());
  const json& expected = c["expected_match"];
  // In the standard, exec throws when a dictionary comes with a second argument. The dictionary
  // overload used here takes no base, so the outcome is judged from the shape of the arguments and
  // exec is not called for such a case.
  const bool throws = !inputs.empty() && inputs[0].is_object() && inputs.size() > 1;
  // A string in expected_match stands for an exception; null means no match, and an object lists
  // the expected components.
  if (expected.is_string()) return throws ? "" : "expected exec to throw";
  if (throws) return "exec should not throw";
  std::optional<UrlPatternResult> result;
  if (inputs.empty()) {
    result = p.exec(UrlPatternInit{});
  } else if (inputs[0].is_object()) {
    result = p.exec(init_from(inputs[0]));
  } else if (inputs.size() > 1) {
    result = p.exec(inputs[0].get<std::string>(), inputs[1].get<std::string>());
  } else {
    result = p.exec(inputs[0].get<std::string>(), std::nullopt);
  }
  if (expected.is_null()) return result ? "matched, expected no match" : "";
  if (!result) return "no match, expected a match";
  for (const auto& [name, component] : COMPONENTS) {
    json want;
    if (expected.contains(name)) {
      want = expected[name];
    } else {
      // The data leaves out components with the plain result: empty input, matched by a wildcard
      // that captured "" as group "0". A component listed as exactly empty has no wildcard, hence
      // no group at all, and so "0" is added only for the others.
      want = {{"input", ""}, {"groups", json::object()}};
      if (!in_list(c, "exactly_empty_components", name)) want["groups"]["0"] = "";
    }
    const UrlPatternComponentResult& got = (*result)[static_cast<std::size_t>(component)];
    json got_json = {{"input", got.input}, {"groups", json::object()}};
    for (const auto& [group, value] : got.groups) {
      // A group that took no part in the match becomes null, which keeps it apart from a group
      // that matched the empty string.
      got_json["groups"][group] = value ? json(*value) : json(nullptr);
    }
    // JSON objects are compared by key, so the order in which groups are reported does not matter
    // here.
    if (got_json != want) {
      return std::string(name) + ": got " + got_json.dump() + ", expected " + want.dump();
    }
  }
  return {};
}

TEST(UrlPatternWpt, UrlPatternTestData) {
  const json data = load_wpt_json("urlpatterntestdata.json");
  ASSERT_TRUE(data.is_array());
  int total = 0;
  int passed = 0;
  int skipped = 0;
  for (const json& c : data) {
    ++total;
    if (uses_unsupported_feature(c)) {
      ++skipped;
      continue;
    }
    std::string problem;
    auto p = construct(c["pattern"]);
    // This has to be tested before check_pattern_strings, which treats expected_obj as an object
    // and not as the string "error".
    if (c.contains("expected_obj") && c["expected_obj"] == "error") {
      if (p) problem = "constructed, expected an error";
    } else if (!p) {
      problem = "construction failed: " + p.error();
    } else {
      if (c.contains("expected_obj")) problem = check_pattern_strings(*p, c);
      // Matching is only tried when the component patterns agree, so the message names the
      // earliest cause.
      if (problem.empty() && c.contains("expected_match")) problem = check_match(*p, c);
    }
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "pattern " << c["pattern"].dump() << " inputs " << c["inputs"].dump() << ": "
                    << problem;
    }
  }
  std::printf("urlpatterntestdata.json: %d of %d cases passed, %d skipped\n", passed, total,
              skipped);
  // The exact counts pin the data file: with a shortened or replaced file, or a wider skip rule,
  // the loop alone could still pass. Of 353 cases, 349 have to be run.
  EXPECT_EQ(total, 353);
  EXPECT_EQ(skipped, 4);
}

}  // namespace
}  // namespace hostkit::url
