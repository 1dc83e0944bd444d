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

}  // namespace

ProbeResult server_probe(std::string_view server_url) {
  return server_probe(server_url, make_http_client);
}

ProbeResult server_probe(std::string_view server_url, const HttpClientFactory& make_client) {
  const auto url = hostkit::url::Url::parse(server_url);
  if (!url) return unreachable("Invalid URL: " + url.error().description);
  if (url->scheme() != "http" && url->scheme() != "https") {
    return unreachable("URL must use http or https");
  }

  auto client = make_client(PROBE_CLIENT_OPTIONS);
  if (!client) return unreachable("Failed to build HTTP client: " + client.error());

  const std::string target(url->href());
  const auto head = (*client)->send(HttpMethod::Head, target);
  if (head) return ProbeResult{true, std::nullopt};
  // Without a connection, or out of time, a second request would only fail again.
  if (head.error().kind != HttpFailure::Other) return unreachable(head.error().text);

  const auto get = (*client)->send(HttpMethod::Get, target);
  if (get) return ProbeResult{true, std::nullopt};
  return unreachable(
      fmt::format("HEAD failed: {}; GET failed: {}", head.error().text, get.error().text));
}

}  // namespace kivo
