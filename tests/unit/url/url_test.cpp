/*
 * Checks by hand-picked examples how Url parses, resolves, exposes and changes its parts. Most
 * tests obtain a Url through parse_ok and then compare getters or the whole href, which shows that
 * a change to one part left the others alone. Expected failures call Url::parse directly to look
 * at the error. In the setter tests one Url is changed step by step, so each expectation there
 * depends on the calls before it.
 */
#include "framework/url/url.h"

#include <gtest/gtest.h>

#include <string>

namespace hostkit::url {
namespace {

// Reports a failed parse without ending the test and returns "about:blank" in its place, so
// callers always get a usable Url. The error is read only on failure, as there is none to read
// otherwise.
Url parse_ok(std::string_view text, const Url* base = nullptr) {
  auto parsed = Url::parse(text, base);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().description);
  return parsed ? *parsed : *Url::parse("about:blank");
}

TEST(Url, FailuresCarryAShortDescription) {
  struct Case {
    const char* input;
    const char* description;
  };
  // The first two rows fail for want of a base and not for bad syntax. The others each break one
  // part, so the description has to name the part at fault: 99999 is above 65535, and 256 does not
  // fit in one byte of an IPv4 address.
  const Case cases[] = {
      {"", "relative URL without a base"},
      {"/app?chatId=1", "relative URL without a base"},
      {"http://", "empty host"},
      {"http://host:99999/", "invalid port number"},
      {"http://host:12ab/", "invalid port number"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://\xEF\xBF\xBD.com/", "invalid international domain name"},
      {"foo://ho st/", "invalid host character"},
  };
  for (const Case& c : cases) {
    auto parsed = Url::parse(c.input);
    // The message is only evaluated when the assertion fails, which is exactly when `parsed` holds
    // a URL to print.
    ASSERT_FALSE(parsed) << c.input << " parsed as " << parsed->href();
    EXPECT_EQ(parsed.error().description, c.description) << c.input;
  }
}

TEST(Url, ComponentsOfAChatSessionAddress) {
  // Scheme and host are lowered, but user, password, path and query keep their case. Port 443 is
  // the default and disappears, and "%41" is not decoded to "A".
  const Url url = parse_ok("HTTPS://User:Pw@Chat.Kivo.AI:443/app?chatId=42&x=%41#top");
  EXPECT_EQ(url.href(), "https://User:Pw@chat.kivo.ai/app?chatId=42&x=%41#top");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "User");
  EXPECT_EQ(url.password(), "Pw");
  EXPECT_EQ(url.host(), "chat.kivo.ai");
  EXPECT_TRUE(url.has_host());
  // port() reports only what the serialised URL shows, so the default port is absent here;
  // port_or_known_default fills it in.
  EXPECT_EQ(url.port(), std::nullopt);
  EXPECT_EQ(url.port_or_known_default(), 443);
  EXPECT_EQ(url.path(), "/app");
  EXPECT_EQ(url.query(), "chatId=42&x=%41");
  EXPECT_EQ(url.fragment(), "top");
  EXPECT_EQ(url.origin(), "https://chat.kivo.ai");
  EXPECT_TRUE(url.is_special());
}

TEST(Url, PortOrKnownDefault) {
  EXPECT_EQ(parse_ok("http://127.0.0.1:3000").port_or_known_default(), 3000);
  EXPECT_EQ(parse_ok("http://127.0.0.1").port_or_known_default(), 80);
  EXPECT_EQ(parse_ok("wss://h").port_or_known_default(), 443);
  EXPECT_EQ(parse_ok("ftp://h").port_or_known_default(), 21);
  // file and mailto have no default port, so nothing is returned, not 0. The last row shows that
  // an explicit port counts even for a scheme without a known default.
  EXPECT_EQ(parse_ok("file:///x").port_or_known_default(), std::nullopt);
  EXPECT_EQ(parse_ok("mailto:a@b").port_or_known_default(), std::nullopt);
  EXPECT_EQ(parse_ok("ipc://localhost:8/x").port_or_known_default(), 8);
}

TEST(Url, AbsentAndEmptyQueryAndFragmentDiffer) {
  const Url none = parse_ok("https://h/p");
  EXPECT_EQ(none.query(), std::nullopt);
  EXPECT_EQ(none.fragment(), std::nullopt);
  // Both marks are present with nothing after them, so both parts exist and are empty, and href
  // has to keep the "?" and "#".
  const Url empty = parse_ok("https://h/p?#");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.fragment(), "");
  EXPECT_EQ(empty.href(), "https://h/p?#");
}

TEST(Url, OriginsOfOtherSchemes) {
  EXPECT_EQ(parse_ok("hostkit://localhost/index.html").origin(), "null");
  EXPECT_EQ(parse_ok("http://hostkit.localhost/index.html").origin(), "http://hostkit.localhost");
  EXPECT_EQ(parse_ok("http://[::1]:8080/").origin(), "http://[::1]:8080");
  EXPECT_EQ(parse_ok("blob:https://chat.kivo.ai/uuid").origin(), "https://chat.kivo.ai");
  EXPECT_EQ(parse_ok("file:///C:/x").origin(), "null");
  EXPECT_EQ(parse_ok("data:text/plain,hi").origin(), "null");
}

TEST(Url, RelativeResolution) {
  // The last segment, "chat", is replaced, so "settings" lands in "/app/", and ".." then removes
  // "app". A new query drops the base's fragment, whereas a lone fragment keeps the path and the
  // query.
  const Url base = parse_ok("https://chat.kivo.ai/app/chat?chatId=1#f");
  EXPECT_EQ(parse_ok("settings", &base).href(), "https://chat.kivo.ai/app/settings");
  EXPECT_EQ(parse_ok("../x?y", &base).href(), "https://chat.kivo.ai/x?y");
  EXPECT_EQ(parse_ok("//other.example/p", &base).href(), "https://other.example/p");
  EXPECT_EQ(parse_ok("?q=2", &base).href(), "https://chat.kivo.ai/app/chat?q=2");
  EXPECT_EQ(parse_ok("#g", &base).href(), "https://chat.kivo.ai/app/chat?chatId=1#g");
  EXPECT_EQ(parse_ok("mailto:a@b.c", &base).href(), "mailto:a@b.c");
  // An opaque path has no segments to resolve against, so "x" fails, and only a fragment can be
  // added.
  const Url opaque = parse_ok("mailto:a@b.c");
  EXPECT_FALSE(Url::parse("x", &opaque));
  EXPECT_EQ(parse_ok("#f", &opaque).href(), "mailto:a@b.c#f");
}

TEST(Url, SettersUsedByTheShell) {
  Url url = parse_ok("http://127.0.0.1:3000/base/?a=1#frag");
  url.set_pathname("/app/new");
  EXPECT_EQ(url.href(), "http://127.0.0.1:3000/app/new?a=1#frag");
  // clear_query and clear_fragment remove the marks too, which setting an empty part would have to
  // be checked for separately.
  url.clear_query();
  url.clear_fragment();
  EXPECT_EQ(url.href(), "http://127.0.0.1:3000/app/new");
  url.set_pathname("/");
  EXPECT_EQ(url.href(), "http://127.0.0.1:3000/");
  url.set_hash("section 2");
  EXPECT_EQ(url.fragment(), "section%202");
  // The leading "?" is optional and not part of the stored query, just as the hash above was given
  // without "#".
  url.set_search("?q=a b");
  EXPECT_EQ(url.query(), "q=a%20b");
  // A slash is put in front first, then ".." removes the only segment, which leaves "/".
  url.set_pathname("no leading slash/..");
  EXPECT_EQ(url.path(), "/");
}

TEST(Url, SettersThatDoNotApplyChangeNothing) {
  Url mail = parse_ok("mailto:someone@example.com");
  // A mailto URL has an opaque path and no host, so path, host, port and username have nothing to
  // apply to and the calls are ignored without an error.
  mail.set_pathname("/x");
  mail.set_host("example.com");
  mail.set_port("80");
  mail.set_username("u");
  EXPECT_EQ(mail.href(), "mailto:someone@example.com");

  Url http = parse_ok("http://h:1/");
  // Each call is refused for its own reason: the port is out of range, the host contains a space,
  // and a special scheme cannot change to one that is not special.
  http.set_port("99999");
  http.set_host("bad host");
  http.set_protocol("mailto");
  EXPECT_EQ(http.href(), "http://h:1/");
  // Unlike the setters above, set_href reports failure, and the old URL must survive it.
  EXPECT_FALSE(http.set_href("not a url"));
  EXPECT_EQ(http.href(), "http://h:1/");
  http.set_protocol("https");
  // The scheme is already https at this point, so 443 is its default and the port drops out of the
  // href.
  http.set_port("443");
  EXPECT_EQ(http.href(), "https://h/");
}

TEST(Url, ParsesWhatTheSystemHandsItBackUnchanged) {
  for (const char* text :
       {"https://chat.kivo.ai/app?chatId=42#m", "http://127.0.0.1:3000", "ipc://localhost/check",
        "http://ipc.localhost/navigate_to", "tel:+1-555-0100", "javascript:alert(1)",
        "file:///C:/Users/x/project", "http://[2001:db8::1]/", "http://0x7f.1/"}) {
    const Url first = parse_ok(text);
    const Url second = parse_ok(first.href());
    EXPECT_EQ(first.href(), second.href()) << text;
  }
  // 0x7f is 127, and the last number fills all remaining bytes, so 1 becomes 0.0.1.
  EXPECT_EQ(parse_ok("http://0x7f.1/").host(), "127.0.0.1");
  EXPECT_EQ(parse_ok("http://[2001:db8:0:0:0:0:0:1]/").host(), "[2001:db8::1]");
  // The "c" is written as \x63 because a plain "c" after \xBC would be read as another hexadecimal
  // digit of that escape.
  EXPECT_EQ(parse_ok("https://b\xC3\xBC\x63her.example/").host(), "xn--bcher-kva.example");
}

}  // namespace
}  // namespace hostkit::url
