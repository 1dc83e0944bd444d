/*
 * Checks the HTTP message model: the header map, its conversion to a text block, the validation
 * done when a request is built, and the reason phrases. The tests share no state. Together they
 * show that a request may carry header values which header_block later leaves out.
 */
#include "webview/http_message.h"
#include "webview/header_block.h"

#include <gtest/gtest.h>

namespace webview {
namespace {

// Lookups ignore case because names are stored in lower case. The second content-type joins the
// first entry, so three appends give two headers, and first still returns the earlier value. A
// missing name gives an empty string rather than an error, and set replaces both grouped values
// with one.
TEST(HttpHeaders, NamesAreLowerCasedAndValuesGroupUnderTheFirstPosition) {
  HttpHeaders headers;
  headers.append("Content-Type", "text/html");
  headers.append("X-A", "1");
  headers.append("content-type", "charset=utf-8");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers.begin()->name, "content-type");
  EXPECT_EQ(headers.first("CONTENT-TYPE"), "text/html");
  ASSERT_NE(headers.find("x-a"), nullptr);
  EXPECT_EQ(headers.first("missing"), "");
  headers.set("Content-Type", "image/png");
  EXPECT_EQ(*headers.find("content-type"), std::vector<std::string>{"image/png"});
}

// Values come out grouped by header, so b=2 follows a=1 although X-Bad was appended between them.
// Values with non-ASCII bytes or control characters are dropped along with their line, while a tab
// is allowed.
TEST(HeaderBlock, OneLinePerValueSkippingUnsendableValues) {
  HttpHeaders headers;
  EXPECT_EQ(header_block(headers), "");
  headers.append("Content-Type", "text/html");
  headers.append("Set-Cookie", "a=1");
  headers.append("X-Bad", "caf\xC3\xA9");
  headers.append("Set-Cookie", "b=2");
  headers.append("X-Tab", "a\tb");
  headers.append("X-Ctl", "a\x01");
  EXPECT_EQ(header_block(headers),
            "content-type: text/html\nset-cookie: a=1\nset-cookie: b=2\nx-tab: a\tb\n");
}

// Each refused row breaks one rule and keeps the other fields valid, so a failure points to a
// single check. The rules cover an empty method or one with a space, a space in a header name, a
// line feed or DEL in a value, and an empty address or one with a space.
TEST(HttpRequest, MessageModelRefusesBadTokensValuesAndAddresses) {
  struct Case {
    std::string method;
    std::string uri;
    std::string header_name;
    std::string header_value;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"POST", "ipc://localhost/cmd", "content-type", "application/json", true},
      {"GET", "ipc://localhost/", "x-text", "caf\xC3\xA9", true},  // UTF-8 values pass
      {"GET", "ipc://localhost/", "x-tab", "a\tb", true},
      {"GE T", "ipc://localhost/", "a", "b", false},
      {"", "ipc://localhost/", "a", "b", false},
      {"GET", "ipc://localhost/", "bad name", "b", false},
      {"GET", "ipc://localhost/", "a", "line\nfeed", false},
      {"GET", "ipc://localhost/", "a", "del\x7F", false},
      {"GET", "ipc://local host/", "a", "b", false},
      {"GET", "", "a", "b", false},
  };
  for (const auto& c : cases) {
    auto request =
        make_http_request(c.method, c.uri, {{c.header_name, {c.header_value}}}, Bytes{1, 2, 3});
    EXPECT_EQ(request.has_value(), c.ok) << c.method << " " << c.uri << " " << c.header_name;
    // Refused rows hold no request, so the fields are compared just for accepted ones, where they
    // must come back unchanged.
    if (request) {
      EXPECT_EQ(request->uri, c.uri);
      EXPECT_EQ(request->headers.first(c.header_name), c.header_value);
      EXPECT_EQ(request->body, (Bytes{1, 2, 3}));
    }
  }
}

TEST(ReasonPhrase, RegistryPhrasesAndOkForUnknownCodes) {
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(400), "Bad Request");
  EXPECT_EQ(reason_phrase(500), "Internal Server Error");
  // 299 has no phrase of its own and falls back to "OK".
  EXPECT_EQ(reason_phrase(299), "OK");
}

}  // namespace
}  // namespace webview
