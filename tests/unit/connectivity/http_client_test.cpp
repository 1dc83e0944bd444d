/*
 * Pins down what the HTTP client promises, using real loopback sockets: what counts as an answer,
 * how many redirects it follows and how it classifies failures. A test typically scripts a
 * server's reply, sends one request through a blocking helper, and checks the result together with
 * the requests the server saw. Time limits are measured in real time, with bounds that leave room
 * for a busy machine.
 */
#include "src/platform/http_client.h"

#include <chrono>

#include <gtest/gtest.h>

#include "tests/unit/connectivity/loopback_http_server.h"
#include "tests/unit/connectivity/redirect_chain.h"
#include "tests/unit/connectivity/send_and_wait.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::SeenRequest;

std::unique_ptr<HttpClient> client_with(std::chrono::milliseconds timeout = 4000ms) {
  auto client = make_http_client(HttpClientOptions{.total_timeout = timeout});
  // The error text is read only when the expectation fails, so error() is not called on a client
  // that was built.
  EXPECT_TRUE(client.has_value()) << client.error();
  return client ? std::move(*client) : nullptr;
}

TEST(HttpClient, AnswersTheStatusOfAnyResponseWithOneRequest) {
  for (const int status : {200, 204, 404, 405, 500, 503}) {
    for (const auto method : {HttpMethod::Head, HttpMethod::Get}) {
      LoopbackHttpServer server([&](const SeenRequest&) { return test::answer(status); });
      auto client = client_with();
      const auto result = test::send_and_wait(*client, method, server.url("/some/path?q=1"));
      ASSERT_TRUE(result.has_value()) << status << ": " << result.error().text;
      EXPECT_EQ(*result, status);
      const auto seen = server.requests();
      // Exactly one request: the client neither repeats it on an error status nor turns a HEAD
      // into a GET. That fallback belongs to the probe built on top of it.
      ASSERT_EQ(seen.size(), 1u) << status;
      EXPECT_EQ(seen[0].method, method == HttpMethod::Head ? "HEAD" : "GET");
      EXPECT_EQ(seen[0].target, "/some/path?q=1");
    }
  }
}

TEST(HttpClient, StopsAtTheHeadersWithoutWaitingForTheBody) {
  // Announces a large body and never sends it; reading it would run into the time-out.
  LoopbackHttpServer server(
      [](const SeenRequest&) { return test::answer(200, "Content-Length: 100000000\r\n"); });
  auto client = client_with(2000ms);
  const auto start = std::chrono::steady_clock::now();
  const auto result = test::send_and_wait(*client, HttpMethod::Get, server.url());
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(*result, 200);
  // Well below the client's 2 s limit, so a client that waited for the body could not pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST(HttpClient, FollowsUpToTenRedirects) {
  struct Case {
    int hops;
    bool answered;
  };
  // Ten is the last number of redirects that is followed; the pair 10 and 11 tests both sides of
  // the limit.
  for (const auto [hops, answered] : {Case{3, true}, Case{10, true}, Case{11, false}}) {
    LoopbackHttpServer server(test::redirect_chain());
    auto client = client_with();
    const auto result =
        test::send_and_wait(*client, HttpMethod::Head, server.url("/hop/" + std::to_string(hops)));
    EXPECT_EQ(result.has_value(), answered) << hops;
    if (answered) {
      EXPECT_EQ(result.value_or(0), 200);
      // The first request comes on top of the redirects: "/hop/3" is asked for as 3, 2, 1 and 0,
      // four requests in all.
      EXPECT_EQ(server.count("HEAD"), hops + 1);
    } else {
      EXPECT_EQ(result.error().kind, HttpFailure::Other) << result.error().text;
      EXPECT_FALSE(result.error().text.empty());
    }
    EXPECT_EQ(server.count("GET"), 0);
  }
}

TEST(HttpClient, ClassifiesARefusedConnectionAsAConnectionError) {
  auto client = client_with();
  // Has to stay alive until the request has ended, as it keeps the port from being taken by a
  // listening program.
  const test::ClosedLoopbackPort closed;
  const auto result = test::send_and_wait(
      *client, HttpMethod::Head, "http://127.0.0.1:" + std::to_string(closed.port()) + "/");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpFailure::Connect);
  EXPECT_FALSE(result.error().text.empty());
}

TEST(HttpClient, ClassifiesASilentServerAsATimeOut) {
  LoopbackHttpServer server([](const SeenRequest&) { return test::never_answer(); });
  auto client = client_with(600ms);
  const auto start = std::chrono::steady_clock::now();
  const auto result = test::send_and_wait(*client, HttpMethod::Head, server.url());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, HttpFailure::Timeout) << result.error().text;
  // The lower bound shows that the client really waited, with 50 ms of slack under its 600 ms
  // limit.
  EXPECT_GE(took, 550ms);
  EXPECT_LT(took, 3000ms);
}

TEST(HttpClient, ClassifiesAClosedOrNonHttpAnswerAsOtherFailure) {
  // Both replies come after a connection was made, so neither may be classified as a connection
  // error.
  const std::vector<test::Reply> replies = {
      test::close_without_answer(),
      test::Reply{test::Reply::Kind::Answer, "this is not http\r\n\r\n"},
  };
  for (const auto& reply : replies) {
    LoopbackHttpServer server([&](const SeenRequest&) { return reply; });
    // The non-HTTP reply leaves the connection open. A client that kept waiting for more would end
    // in a time-out after 2 s and report the wrong kind.
    auto client = client_with(2000ms);
    const auto result = test::send_and_wait(*client, HttpMethod::Head, server.url());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, HttpFailure::Other) << result.error().text;
    EXPECT_FALSE(result.error().text.empty());
  }
}

}  // namespace
}  // namespace kivo
