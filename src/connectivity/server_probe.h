#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/async_runtime.h"
#include "src/platform/http_client.h"

namespace kivo {

// The outcome of one probe: the error is present exactly when the server is unreachable.
struct ProbeResult {
  bool reachable = false;
  std::optional<std::string> error;

  friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

using HttpClientFactory = std::function<std::expected<std::unique_ptr<HttpClient>, std::string>(
    const HttpClientOptions&)>;

// Asks the chat server whether it answers: HEAD, and GET only when HEAD failed for another
// reason than no connection or the time-out. Any HTTP response counts, whatever its status.
// Every failure becomes the result's error text; nothing is kept between calls. Takes up to
// twice the 4-second request time-out, during which the task waits without holding a worker.
hostkit::Task<ProbeResult> server_probe(hostkit::AsyncRuntime& runtime, std::string server_url);

// The same with the client made by `make_client` (a fresh one per probe).
hostkit::Task<ProbeResult> server_probe(hostkit::AsyncRuntime& runtime, std::string server_url,
                                        HttpClientFactory make_client);

}  // namespace kivo
