// Url::parse takes short cuts for input that is already in serialised form. Whatever it
// returns must be exactly what the full state machine gives, so random URL-like input built
// from pieces near every boundary of the short cuts is parsed both ways and compared.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/url/url.h"
#include "framework/url/url_parser.h"
#include "framework/url/url_record.h"

namespace hostkit::url {
namespace {

// The URL Standard's serialiser over the state machine's record.
std::string serialise(const UrlRecord& r) {
  // Written out here and not taken from Url, so that the expected text does not come from the code
  // being tested.
  std::string out = r.scheme + ":";
  if (r.host) {
    out += "//";
    if (r.includes_credentials()) {
      out += r.username;
      // The colon depends on the password alone, so a user without one is written "u@" and a
      // password without a user ":p@".
      if (!r.password.empty()) out += ":" + r.password;
      out += "@";
    }
    out += *r.host;
    if (r.port) out += ":" + std::to_string(*r.port);
  } else if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') {
    out += "/.";
  }
  out += r.path;
  // A query that is present but empty still writes its "?", as an empty fragment writes its "#".
  if (r.query) out += "?" + *r.query;
  if (r.fragment) out += "#" + *r.fragment;
  return out;
}

// Parses the same input through Url::parse and through basic_parse and compares the outcomes.
// `base` and `base_record` must describe the same URL or both be null; otherwise the two sides
// would answer different questions.
void expect_same_as_state_machine(const std::string& input, const Url* base,
                                  const UrlRecord* base_record) {
  SCOPED_TRACE(testing::Message() << "input \"" << input << "\" base "
                                  << (base ? std::string(base->href()) : "none"));
  const auto url = Url::parse(input, base);
  UrlRecord record;
  const auto parsed = basic_parse(input, base_record, record);
  // Both sides must agree on failure as well. A fatal check leaves only this function, so the
  // caller's loop goes on with the next input.
  ASSERT_EQ(url.has_value(), parsed.has_value());
  if (!url) return;
  EXPECT_EQ(url->href(), serialise(record));
  // The parts are compared as well as the whole text, because a short cut could produce the right
  // href and still put a boundary between two parts in the wrong place.
  EXPECT_EQ(url->scheme(), record.scheme);
  EXPECT_EQ(url->username(), record.username);
  EXPECT_EQ(url->password(), record.password);
  EXPECT_EQ(url->has_host(), record.host.has_value());
  EXPECT_EQ(url->host(), record.host.value_or(""));
  EXPECT_EQ(url->port(), record.port);
  EXPECT_EQ(url->path(), record.path);
  EXPECT_EQ(url->has_opaque_path(), record.opaque_path);
  // Presence and content are checked apart, as value_or("") alone would make a missing query and
  // an empty one look alike.
  EXPECT_EQ(url->query().has_value(), record.query.has_value());
  EXPECT_EQ(url->query().value_or(""), record.query.value_or(""));
  EXPECT_EQ(url->fragment().has_value(), record.fragment.has_value());
  EXPECT_EQ(url->fragment().value_or(""), record.fragment.value_or(""));
}

// Pieces at the edges of what the short cuts accept.
const std::vector<std::string> SCHEMES = {"http", "https", "ws",   "wss", "ftp",     "file",
                                          "ipc",  "a+b.c", "HTTP", "hT",  "hostkit", "mailto"};
// "://" is listed three times so that 3 of 7 draws give the usual form; the rest have too few
// slashes, too many, or backslashes.
const std::vector<std::string> SCHEME_ENDS = {"://", "://", "://", ":/", ":", ":///", ":\\\\"};
// Many pieces sit at the edge of an IPv4 number: 255 and 256, a leading zero, hexadecimal with and
// without valid digits. host() joins pieces with only an occasional dot, so "1" and "00" can also
// meet as "100".
const std::vector<std::string> HOST_PIECES = {"chat",
                                              "kivo",
                                              "ai",
                                              "localhost",
                                              ".",
                                              "..",
                                              "127",
                                              "0",
                                              "1",
                                              "255",
                                              "256",
                                              "00",
                                              "0x7f",
                                              "0X",
                                              "0xg",
                                              "xn--",
                                              "xn--nxasmq6b",
                                              "-",
                                              "_",
                                              "~",
                                              "A",
                                              "Z",
                                              "%41",
                                              "@",
                                              "u:p@",
                                              "[::1]",
                                              "é",
                                              "!",
                                              "'",
                                              " ",
                                              "\t",
                                              "1e"};
// Covers default ports (80, 443, 21), which vanish only under their own scheme, leading zeros
// (":021" is 21), the largest port 65535 and the first one beyond it, and ports with letters. The
// empty string appears twice to make "no port" more frequent.
const std::vector<std::string> PORTS = {"",    "",     ":",      ":80",    ":443", ":3000", ":0",
                                        ":00", ":021", ":65535", ":65536", ":8a",  ":21",   ":x"};
// Dot segments appear in plain and escaped spelling: "%2e" counts as ".", and ".%2e" as "..",
// while "..." and ".a" are ordinary names. "C:" and "c|" matter as drive letters in file URLs, and
// the empty segment produces doubled slashes.
const std::vector<std::string> SEGMENTS = {
    "app",  "chat", ".",  "..", "%2e", "%2E.", ".%2e", "%2e%2E", "...", ".a", "%",
    "a%2f", "x y",  "\\", "é",  "{",   "}",    "^",    "`",      "|",   "'",  "",
    ":",    "C:",   "c|", "@",  "\"",  "<",    "~",    "\x7f",   "\x01"};
// Characters that need escaping are tried in both the query and the fragment, because the two
// escape different sets. "?a'b" also depends on the scheme: the quote is escaped in the query of
// special schemes only.
const std::vector<std::string> TAILS = {"",    "?",    "?chatId=1",  "?a'b",    "?\"",  "?<>",
                                        "??",  "?a#b", "#",          "#msg-42", "#a#b", "#`",
                                        "#\"", "?a b", "?^`{}",      "#{}",     "?%zz", "?\\",
                                        "#\\", "?é",   "?x=1&y=2#f", "# ",      "?\t"};

// Builds URL-like text from the lists above. All choices come from the one rng_, so adding or
// removing a single draw changes every input generated after it.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // The list must not be empty: size() - 1 would wrap round to the largest value. The result
  // refers into the list, so the list has to outlive its use.
  const std::string& pick(const std::vector<std::string>& pieces) {
    return pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng_)];
  }
  // Both ends are included, so count(3) gives 0, 1, 2 or 3.
  int count(int max) { return std::uniform_int_distribution<int>(0, max)(rng_); }

  std::string host() {
    std::string text;
    // Counting down to 0 inclusive gives one to four pieces, so the piece loop never yields an
    // empty host.
    for (int i = count(3); i >= 0; --i) {
      text += pick(HOST_PIECES);
      if (count(2) == 0) text += ".";
    }
    return text;
  }
  std::string path() {
    std::string text;
    // Unlike the host loop this one stops above 0, so the path may be empty and the port or tail
    // then follows the host directly.
    for (int i = count(4); i > 0; --i)
      text += "/" + pick(SEGMENTS);
    return text;
  }
  std::string absolute() {
    return pick(SCHEMES) + pick(SCHEME_ENDS) + host() + pick(PORTS) + path() + pick(TAILS);
  }
  std::string relative() {
    std::string text;
    // Six equally likely values: one each for "/", "//" and "/\", and the other three for no
    // prefix. "//" makes the next segment a host, and a special base treats "/\" in the same way.
    switch (count(5)) {
      case 0:
        text = "/";
        break;
      case 1:
        text = "//";
        break;
      case 2:
        text = "/\\";
        break;
      default:
        break;
    }
    // One to five segments. A quarter of them get no slash, so neighbours fuse: "." and "." become
    // "..", and "a%2f" can run into "chat".
    for (int i = count(4); i >= 0; --i)
      text += pick(SEGMENTS) + (count(3) == 0 ? "" : "/");
    return text + pick(TAILS);
  }

 private:
  std::mt19937 rng_;
};

TEST(UrlShortCut, AbsoluteInputParsesAsTheStateMachineParsesIt) {
  // The seeds are fixed, so a difference can be reproduced; SCOPED_TRACE in the comparison prints
  // the input that caused it.
  Generator generate(20261217);
  for (int i = 0; i < 40000; ++i)
    expect_same_as_state_machine(generate.absolute(), nullptr, nullptr);
}

TEST(UrlShortCut, RelativeInputResolvesAsTheStateMachineResolvesIt) {
  // The bases differ in what a relative input inherits: a default or explicit port, credentials,
  // an escaped dot inside a segment, a drive letter, a scheme that is not special, an IPv6 host
  // with an empty segment, and an opaque path that accepts only a fragment.
  const char* const bases[] = {"https://chat.kivo.ai/app/chat?chatId=1#f",
                               "http://127.0.0.1:3000",
                               "https://u:p@chat.kivo.ai:8443/a/b/",
                               "http://h/a%2e/b",
                               "ws://h/",
                               "file:///C:/dir/file",
                               "ipc://localhost/x/y",
                               "mailto:someone@example.com",
                               "https://[::1]:9/x//y"};
  // One generator serves all bases, so each base meets different inputs. In total 9 bases with
  // 6000 rounds of two inputs make 108,000 comparisons.
  Generator generate(1217);
  for (const char* text : bases) {
    const auto base = Url::parse(text);
    ASSERT_TRUE(base) << text;
    // The base is parsed a second time into a record, since the state machine takes a UrlRecord
    // where Url::parse takes a Url.
    UrlRecord base_record;
    ASSERT_TRUE(basic_parse(text, nullptr, base_record)) << text;
    for (int i = 0; i < 6000; ++i) {
      expect_same_as_state_machine(generate.relative(), &*base, &base_record);
      // Absolute text still depends on the base in one case: "https:" without slashes after it is
      // relative when the base has the same special scheme.
      expect_same_as_state_machine(generate.absolute(), &*base, &base_record);
    }
  }
}

// The inputs the program meets most, and their neighbours, by hand.
TEST(UrlShortCut, TypicalInputsAndTheirNeighbours) {
  // The IPv4 rows show how little separates the paths. "1.2.3" is an address with its last number
  // filling two bytes, "1.2.3.4." may end in a dot, and "a.b.0x" is judged as an address because
  // its last label counts as a number, and so fails.
  const char* const absolute[] = {
      "https://chat.kivo.ai/app?chatId=0f8c2a1e-1111-4a2b-9c3d-123456789abc#msg-42",
      "http://127.0.0.1:3000",
      "http://127.0.0.1:3000/",
      "http://127.0.0.1:80/",
      "http://127.0.0.01:3000",
      "http://1.2.3.4.",
      "http://1.2.3.256/",
      "http://255.255.255.255",
      "http://0.0.0.0:0",
      "http://1.2.3",
      "http://1.2.3.4.5",
      "http://a.1.",
      "http://a.b.0x",
      "ipc://localhost/check_server_reachable",
      "ipc://LocalHost/check_server_reachable?x#y",
      "http://ipc.localhost/check_server_reachable",
      "https://chat.kivo.ai/a/./b/../c",
      "https://chat.kivo.ai:443",
      "https://chat.kivo.ai?x",
      "https://chat.kivo.ai#x",
      "https://xn--nxasmq6b.example/",
  };
  for (const char* input : absolute)
    expect_same_as_state_machine(input, nullptr, nullptr);

  const char* const base_text = "https://chat.kivo.ai/app/chat?chatId=1";
  const auto base = Url::parse(base_text);
  ASSERT_TRUE(base);
  UrlRecord base_record;
  ASSERT_TRUE(basic_parse(base_text, nullptr, base_record));
  // The last two rows differ in where the colon stands: "a:b" has the scheme "a", but in "a/b:c"
  // the slash comes first, so it is a relative path. "../../.." climbs past the root and has to
  // stop there.
  const char* const relative[] = {
      "../settings?tab=general", "settings", "./",    ".", "..",  "../../..", "/abs/./x/..", "/",
      "a/%2e%2E/b?c#d",          "?only",    "#only", "",  "a:b", "a/b:c"};
  for (const char* input : relative)
    expect_same_as_state_machine(input, &*base, &base_record);
}

}  // namespace
}  // namespace hostkit::url
