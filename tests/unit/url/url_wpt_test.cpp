// Runs the web-platform-tests URL data (urltestdata.json, setters_tests.json, toascii.json)
// against the parser: every case must parse or fail as expected and every getter must match.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/url/url.h"
#include "tests/unit/url/wpt_data.h"

namespace hostkit::url {
namespace {

using nlohmann::json;
using testing::load_wpt_json;

// Translates the names used in the test data to calls on Url, putting back the punctuation that
// the data expects: the colon after the scheme, "?" before the search and "#" before the hash.
std::string getter(const Url& url, const std::string& name) {
  if (name == "href") return std::string(url.href());
  if (name == "protocol") return std::string(url.scheme()) + ":";
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "hostname") return std::string(url.host());
  // "host" includes the port and "hostname" does not. A default port is already absent from
  // port(), so it is not written here.
  if (name == "host") {
    std::string host(url.host());
    if (url.port()) host += ":" + std::to_string(*url.port());
    return host;
  }
  if (name == "port") return url.port() ? std::to_string(*url.port()) : "";
  if (name == "pathname") return std::string(url.path());
  if (name == "search") {
    auto q = url.query();
    return q && !q->empty() ? "?" + std::string(*q) : "";
  }
  if (name == "hash") {
    auto f = url.fragment();
    return f && !f->empty() ? "#" + std::string(*f) : "";
  }
  if (name == "origin") return url.origin();
  // An unknown name fails the test visibly; returning "" alone could agree with an empty expected
  // value.
  ADD_FAILURE() << "unknown getter " << name;
  return {};
}

// "origin" is left out because it is compared separately, and only where the caller asks for it.
const char* const COMPONENTS[] = {"href",     "protocol", "username", "password", "host",
                                  "hostname", "port",     "pathname", "search",   "hash"};

// Describes the first difference between `url` and the expected getters, or "".
std::string mismatch(const Url& url, const json& expected, bool with_origin) {
  for (const char* name : COMPONENTS) {
    // Cases list only some getters, so a name that is not listed is not checked.
    if (!expected.contains(name)) continue;
    const std::string got = getter(url, name);
    if (got != expected[name].get<std::string>()) {
      return std::string(name) + ": got \"" + got + "\", expected " + expected[name].dump();
    }
  }
  if (with_origin && expected.contains("origin")) {
    const std::string got = url.origin();
    if (got != expected["origin"].get<std::string>()) {
      return "origin: got \"" + got + "\", expected " + expected["origin"].dump();
    }
  }
  return {};
}

TEST(UrlWpt, UrlTestData) {
  const json data = load_wpt_json("urltestdata.json");
  ASSERT_TRUE(data.is_array());
  int total = 0;
  int passed = 0;
  for (const json& c : data) {
    // The array also has entries that are not objects. They are no cases and must not enter the
    // total checked at the end.
    if (!c.is_object()) continue;
    ++total;
    const std::string input = c["input"].get<std::string>();
    // Declared outside the block so that the base outlives it: Url::parse below receives a pointer
    // to this object. A null base in the data leaves it empty.
    std::optional<Url> base;
    if (!c["base"].is_null()) {
      auto parsed_base = Url::parse(c["base"].get<std::string>());
      if (!parsed_base) {
        ADD_FAILURE() << "base did not parse: " << c["base"];
        // Such a case stays in the total but is not counted as passed.
        continue;
      }
      base = std::move(*parsed_base);
    }
    auto parsed = Url::parse(input, base ? &*base : nullptr);
    // The key is present only on cases that must fail; without it the input has to parse.
    const bool expect_failure = c.value("failure", false);
    std::string problem;
    if (expect_failure) {
      if (parsed) problem = "parsed as \"" + std::string(parsed->href()) + "\", expected failure";
    } else if (!parsed) {
      problem = "failed (" + parsed.error().description + ")";
    } else {
      // The expected getters stand in the case object itself, beside "input" and "base", so the
      // whole case is passed.
      problem = mismatch(*parsed, c, true);
      // Parsing the serialisation again must give the same URL.
      if (problem.empty()) {
        auto again = Url::parse(parsed->href());
        if (!again || again->href() != parsed->href()) problem = "href does not round-trip";
      }
    }
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input " << c["input"] << " base " << c["base"] << ": " << problem;
    }
  }
  std::printf("urltestdata.json: %d of %d cases passed\n", passed, total);
  // Pins the number of cases, because a truncated or empty data file would otherwise pass with
  // nothing tested.
  EXPECT_EQ(total, 869);
}

// Calls the one setter that the attribute names. Whether it took effect is not reported here; the
// caller compares the getters afterwards, and that also covers values that must be ignored.
void apply_setter(Url& url, const std::string& attribute, const std::string& value) {
  if (attribute == "protocol") url.set_protocol(value);
  if (attribute == "username") url.set_username(value);
  if (attribute == "password") url.set_password(value);
  if (attribute == "host") url.set_host(value);
  if (attribute == "hostname") url.set_hostname(value);
  if (attribute == "port") url.set_port(value);
  if (attribute == "pathname") url.set_pathname(value);
  if (attribute == "search") url.set_search(value);
  if (attribute == "hash") url.set_hash(value);
  // The result is dropped on purpose, since a refused href has to show as an unchanged URL.
  if (attribute == "href") (void)url.set_href(value);
}

TEST(UrlWpt, SettersTests) {
  const json data = load_wpt_json("setters_tests.json");
  ASSERT_TRUE(data.is_object());
  int total = 0;
  int passed = 0;
  for (const auto& [attribute, cases] : data.items()) {
    // Every other key is the name of a setter with its list of cases.
    if (attribute == "comment") continue;
    for (const json& c : cases) {
      ++total;
      // A fresh URL for each case, so no setter sees the effect of another.
      auto url = Url::parse(c["href"].get<std::string>());
      if (!url) {
        ADD_FAILURE() << "href did not parse: " << c["href"];
        continue;
      }
      apply_setter(*url, attribute, c["new_value"].get<std::string>());
      // The origin is not compared for setters.
      const std::string problem = mismatch(*url, c["expected"], false);
      if (problem.empty()) {
        ++passed;
      } else {
        ADD_FAILURE() << attribute << " setter on " << c["href"] << " with " << c["new_value"]
                      << ": " << problem;
      }
    }
  }
  std::printf("setters_tests.json: %d of %d cases passed\n", passed, total);
  EXPECT_EQ(total, 274);
}

TEST(UrlWpt, ToAscii) {
  const json data = load_wpt_json("toascii.json");
  ASSERT_TRUE(data.is_array());
  int total = 0;
  int passed = 0;
  for (const json& c : data) {
    if (!c.is_object()) continue;
    ++total;
    const std::string input = c["input"].get<std::string>();
    // A null output means that the host has to be refused; a string is the ASCII form it must turn
    // into.
    const bool rejected = c["output"].is_null();
    const std::string output = rejected ? "" : c["output"].get<std::string>();
    std::string problem;

    // The input is placed between a scheme and a known path. Checking the path and the whole href
    // as well as the host shows that no part of the input spilled out of the host.
    auto parsed = Url::parse("https://" + input + "/x");
    if (rejected && parsed) problem = "parsed as " + std::string(parsed->href());
    if (!rejected) {
      if (!parsed) {
        problem = "failed (" + parsed.error().description + ")";
      } else if (parsed->host() != output || parsed->path() != "/x" ||
                 parsed->href() != "https://" + output + "/x") {
        problem = "got " + std::string(parsed->href());
      }
    }
    // The host and hostname setters leave the URL unchanged on a rejected host.
    for (bool use_host_setter : {true, false}) {
      // The URL is made anew for each setter, so the second does not start from the first one's
      // result. Its host "x" is what a refused input has to leave behind.
      auto url = Url::parse("https://x/x");
      if (use_host_setter) {
        url->set_host(input);
      } else {
        url->set_hostname(input);
      }
      const std::string expected_host = rejected ? "x" : output;
      // The first problem found is kept, so a parse failure is not overwritten by the setter
      // failure that follows from it.
      if (problem.empty() && url->host() != expected_host) {
        problem = std::string(use_host_setter ? "host" : "hostname") + " setter gave " +
                  std::string(url->host());
      }
    }
    if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input " << c["input"] << ": " << problem;
    }
  }
  std::printf("toascii.json: %d of %d cases passed\n", passed, total);
  // As in the other data tests, the count shows that the file was read in full.
  EXPECT_EQ(total, 47);
}

}  // namespace
}  // namespace hostkit::url
