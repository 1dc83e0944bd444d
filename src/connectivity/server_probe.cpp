/*
 * Probes a server address and reports every outcome as a ProbeResult. The shorter overload
 * supplies the real client factory; the other checks the address, builds a client, sends HEAD and,
 * if that fails for a reason other than connection or time, GET through the same client. Each
 * failing step returns its own error text at once.
 */
#include "src/connectivity/server_probe.h"

#include <chrono>
#include <utility>

#include <fmt/core.h>

#include "framework/url/url.h"

namespace kivo {
namespace {

ProbeResult unreachable(std::string error) {
  return ProbeResult{false, std::move(error)};
}

constexpr HttpClientOptions PROBE_CLIENT_OPTIONS{
    .total_timeout = std::chrono::seconds(4),
    .max_redirects = 10,
};

// One request, waited for without holding a worker.
hostkit::Task<HttpResult> send(hostkit::AsyncRuntime& runtime, HttpClient& client,
                               HttpMethod method, const std::string& url) {
  // The callback owns a copy of `done`, while `client` and `url` are only references; both must
  // outlive the wait, which the awaiting caller's frame ensures.
  co_return co_await runtime.wait_for<HttpResult>([&](hostkit::Completion<HttpResult> done) {
    client.send(method, url, [done](HttpResult result) { done(std::move(result)); });
  });
}

}  // namespace

hostkit::Task<ProbeResult> server_probe(hostkit::AsyncRuntime& runtime, std::string server_url) {
  // A named local: GCC 12 may destroy a temporary of a co_await expression twice.
  HttpClientFactory factory = make_http_client;
  co_return co_await server_probe(runtime, std::move(server_url), std::move(factory));
}

hostkit::Task<ProbeResult> server_probe(hostkit::AsyncRuntime& runtime, std::string server_url,
                                        HttpClientFactory make_client) {
  const auto url = hostkit::url::Url::parse(server_url);
  if (!url) co_return unreachable("Invalid URL: " + url.error().description);
  if (url->scheme() != "http" && url->scheme() != "https") {
    co_return unreachable("URL must use http or https");
  }

  auto client = make_client(PROBE_CLIENT_OPTIONS);
  if (!client) co_return unreachable("Failed to build HTTP client: " + client.error());

  // A named string, since send keeps a reference to it while suspended.
  const std::string target(url->href());
  const HttpResult head = co_await send(runtime, **client, HttpMethod::Head, target);
  if (head) co_return ProbeResult{true, std::nullopt};
  // Without a connection, or out of time, a second request would only fail again.
  if (head.error().kind != HttpFailure::Other) co_return unreachable(head.error().text);

  const HttpResult get = co_await send(runtime, **client, HttpMethod::Get, target);
  if (get) co_return ProbeResult{true, std::nullopt};
  // Both texts are reported, because the GET may have failed for another reason than the HEAD.
  co_return unreachable(
      fmt::format("HEAD failed: {}; GET failed: {}", head.error().text, get.error().text));
}

}  // namespace kivo
