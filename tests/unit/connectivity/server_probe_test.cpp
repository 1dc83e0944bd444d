/*
 * Checks how the probe decides whether a server can be reached: it sends a HEAD, tries a GET only
 * after certain failures, and returns a flag with an optional error text. Request counts on
 * scripted loopback servers show which requests were really made. Where the client's construction
 * is the subject, a test passes its own factory, which returns an error so that nothing is sent.
 * The probe blocks its caller, so the results can be checked as soon as it returns.
 */
#include "src/connectivity/server_probe.h"

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/connectivity/loopback_http_server.h"
#include "tests/unit/connectivity/redirect_chain.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::SeenRequest;

// Serves HEAD with `on_head` and GET with `on_get`.
LoopbackHttpServer::Behaviour by_method(test::Reply on_head, test::Reply on_get) {
  // Captures copies, since the returned behaviour outlives the two parameters.
  return [=](const SeenRequest& request) { return request.method == "HEAD" ? on_head : on_get; };
}

TEST(ServerProbe, AnyStatusOnHeadIsReachableWithoutGet) {
  for (const int status : {200, 404, 405, 500}) {
    LoopbackHttpServer server([&](const SeenRequest&) { return test::answer(status); });
    EXPECT_EQ(server_probe(server.url("/chat?x=1")), (ProbeResult{true, std::nullopt})) << status;
    const auto seen = server.requests();
    // One request in all, so even a 405 to the HEAD does not lead to a GET.
    ASSERT_EQ(seen.size(), 1u) << status;
    EXPECT_EQ(seen[0].method, "HEAD");
    EXPECT_EQ(seen[0].target, "/chat?x=1");
  }
}

// The client's text with its elapsed time ("after 11 ms") left out: two attempts take
// different times on a busy machine.
std::optional<std::string> without_elapsed_time(const std::optional<std::string>& text) {
  if (!text) return text;
  // A text without an elapsed time passes through unchanged, so the comparison does not depend on
  // the client giving one.
  return std::regex_replace(*text, std::regex("after [0-9]+ ms"), "after _ ms");
}

TEST(ServerProbe, RefusedConnectionIsUnreachableWithTheClientTextAndNoGet) {
  // Held for both attempts, so the client and the probe meet the same refusal.
  const test::ClosedLoopbackPort closed;
  const std::string url = "http://127.0.0.1:" + std::to_string(closed.port());
  // Takes the expected text from the client itself, so the test does not depend on the platform's
  // wording. The temporary client lives to the end of this statement, long enough for the blocking
  // send.
  auto expected_client_error = make_http_client({})->get()->send(HttpMethod::Head, url);
  ASSERT_FALSE(expected_client_error.has_value());

  const ProbeResult result = server_probe(url);
  EXPECT_FALSE(result.reachable);
  // Only the HEAD's own text: a GET would have added the combined form.
  EXPECT_EQ(without_elapsed_time(result.error),
            without_elapsed_time(expected_client_error.error().text));
}

TEST(ServerProbe, ClosedHeadFallsBackToGet) {
  LoopbackHttpServer server(by_method(test::close_without_answer(), test::answer(404)));
  // The 404 to the GET settles it: the server is reachable and the failure of the HEAD leaves no
  // error text behind.
  EXPECT_EQ(server_probe(server.url()), (ProbeResult{true, std::nullopt}));
  EXPECT_EQ(server.count("HEAD"), 1);
  EXPECT_EQ(server.count("GET"), 1);
}

TEST(ServerProbe, BothFailingGivesTheCombinedText) {
  // Ends like a request head but has no status line, so the GET fails after connecting, as the
  // HEAD does.
  const test::Reply garbage{test::Reply::Kind::Answer, "garbage\r\n\r\n"};
  LoopbackHttpServer server(by_method(test::close_without_answer(), garbage));
  const ProbeResult result = server_probe(server.url());
  EXPECT_FALSE(result.reachable);
  ASSERT_TRUE(result.error.has_value());
  const std::string& text = *result.error;
  // The expected form is "HEAD failed: ", the first text, "; GET failed: " and the second text.
  // The separator's position shows whether there is something between the two prefixes.
  const auto separator = text.find("; GET failed: ");
  ASSERT_TRUE(text.starts_with("HEAD failed: ")) << text;
  ASSERT_NE(separator, std::string::npos) << text;
  // Each half carries its request's own text.
  EXPECT_GT(separator, std::string_view("HEAD failed: ").size()) << text;
  EXPECT_GT(text.size(), separator + std::string_view("; GET failed: ").size()) << text;
  EXPECT_EQ(server.count("HEAD"), 1);
  EXPECT_EQ(server.count("GET"), 1);
}

TEST(ServerProbe, FollowsThreeRedirectsButNotEleven) {
  LoopbackHttpServer server(test::redirect_chain());
  EXPECT_EQ(server_probe(server.url("/hop/3")), (ProbeResult{true, std::nullopt}));
  // Three redirects and the final answer make four requests.
  EXPECT_EQ(server.count("HEAD"), 4);
  EXPECT_EQ(server.count("GET"), 0);

  // A second server, so that its counts start at zero.
  LoopbackHttpServer endless(test::redirect_chain());
  const ProbeResult result = server_probe(endless.url("/hop/11"));
  EXPECT_FALSE(result.reachable);
  // Too many redirects is neither a refused connection nor a time-out, so the GET is still tried.
  EXPECT_TRUE(result.error.value_or("").starts_with("HEAD failed: ")) << result.error.value_or("");
  // Ten redirects followed after the first request, for HEAD and then for GET.
  EXPECT_EQ(endless.count("HEAD"), 11);
  EXPECT_EQ(endless.count("GET"), 11);
}

TEST(ServerProbe, RefusesOtherSchemesAndUnparsableAddressesWithoutConnecting) {
  struct Case {
    std::string url;
    std::string error_prefix;
    // True when the whole text must match; false when the parser's own reason follows the prefix
    // and only its presence is checked.
    bool exact;
  };
  // Listens only to prove a negative: a probe that connected in spite of the ftp or ws scheme
  // would show up in its connection count.
  LoopbackHttpServer server([](const SeenRequest&) { return test::answer(200); });
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  const Case cases[] = {
      {"ftp://" + authority + "/", "URL must use http or https", true},
      {"ws://" + authority + "/", "URL must use http or https", true},
      {"", "Invalid URL: ", false},
      {"not a url", "Invalid URL: ", false},
      {"http://127.0.0.1:99999/", "Invalid URL: ", false},
  };
  // The port 99999 is above the largest possible one, 65535, so that address already fails in the
  // parser.
  for (const Case& c : cases) {
    const ProbeResult result = server_probe(c.url);
    EXPECT_FALSE(result.reachable) << c.url;
    const std::string error = result.error.value_or("");
    if (c.exact) {
      EXPECT_EQ(error, c.error_prefix) << c.url;
    } else {
      EXPECT_TRUE(error.starts_with(c.error_prefix)) << c.url << ": " << error;
      EXPECT_GT(error.size(), c.error_prefix.size()) << "the parser's reason is missing";
    }
  }
  // Connections and not requests are counted, which would also reveal one that was opened without
  // sending anything.
  EXPECT_EQ(server.connections(), 0);
}

TEST(ServerProbe, ReportsAClientThatCannotBeBuilt) {
  bool built = false;
  const ProbeResult result = server_probe("http://127.0.0.1:1/", [&](const HttpClientOptions&) {
    built = true;
    return std::expected<std::unique_ptr<HttpClient>, std::string>(
        std::unexpected("no sockets today"));
  });
  // Shows that the given factory was really asked; the error text then has to carry its reason
  // after the probe's own prefix.
  EXPECT_TRUE(built);
  EXPECT_EQ(result, (ProbeResult{false, "Failed to build HTTP client: no sockets today"}));
}

TEST(ServerProbe, BuildsItsClientWithFourSecondsAndTenRedirects) {
  HttpClientOptions seen{};
  server_probe("http://127.0.0.1:1/", [&](const HttpClientOptions& options) {
    // Copied out because the options are checked after the probe has returned. The error returned
    // next ends the probe before any request.
    seen = options;
    return std::expected<std::unique_ptr<HttpClient>, std::string>(std::unexpected("stop"));
  });
  EXPECT_EQ(seen.total_timeout, 4s);
  EXPECT_EQ(seen.max_redirects, 10);
}

// The one slow test: the real four seconds.
TEST(ServerProbe, SilentServerTimesOutAfterFourSecondsWithoutGet) {
  LoopbackHttpServer server([](const SeenRequest&) { return test::never_answer(); });
  const auto start = std::chrono::steady_clock::now();
  const ProbeResult result = server_probe(server.url());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.reachable);
  // The client's own time-out text, not the combined one of a GET that followed.
  EXPECT_NE(result.error.value_or("").find("timed out"), std::string::npos)
      << result.error.value_or("");
  // A time-out is final for the probe; this prefix would mean that a GET had been tried as well.
  EXPECT_FALSE(result.error.value_or("").starts_with("HEAD failed: "));
  // Allows 100 ms below the four seconds. The upper bound of 6 s rules out a second time-out,
  // which would bring the total to about 8 s.
  EXPECT_GE(took, 3900ms);
  EXPECT_LT(took, 6s);
  EXPECT_EQ(server.count("HEAD"), 1);
  EXPECT_EQ(server.count("GET"), 0);
}

}  // namespace
}  // namespace kivo
