#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kivo {

enum class HttpMethod { Head, Get };

// Why a request ended without an HTTP response.
enum class HttpFailure {
  // No connection to the server was established: the name did not resolve (host or proxy),
  // the server refused or could not be reached, or the TLS handshake failed. Asking again
  // with another method cannot succeed.
  Connect,
  // The total time-out ran out before a response arrived.
  Timeout,
  // A connection existed but gave no usable response: closed or reset without an answer, an
  // answer that is not HTTP, too many redirects, a redirect to an unsupported scheme.
  Other,
};

struct HttpError {
  HttpFailure kind;
  std::string text;
};

struct HttpClientOptions {
  // From the start of a request, connecting included, until the response headers arrive.
  std::chrono::milliseconds total_timeout{4000};
  // Redirects are followed, at most this many in a row.
  int max_redirects = 10;
};

// The outcome of one request: the status code of the final response, or why there was none.
using HttpResult = std::expected<int, HttpError>;
using HttpCompletion = std::move_only_function<void(HttpResult)>;

// One client per user, with one request at a time; it shares no connection with any other
// client. Requests run without holding the caller's thread.
class HttpClient {
 public:
  // Abandons a request still in flight: its completion is then dropped without being called.
  virtual ~HttpClient() = default;

  // Starts one request and returns at once. `done` is called once, on a thread of the
  // client's, with the status code of the final response as soon as its headers have
  // arrived. The body is never read.
  virtual void send(HttpMethod method, std::string url, HttpCompletion done) = 0;
};

// Readies in the background what the first request to `url` would set up on first use (on
// Linux the network library's proxy, resolver and network-monitor modules and, for an https
// address, the system's certificate store), so that request does not wait for it. Returns at
// once; requests may start before it is done.
void prepare_http_clients(const std::string& url);

// Builds the platform's client; the error is the platform's own text.
std::expected<std::unique_ptr<HttpClient>, std::string> make_http_client(
    const HttpClientOptions& options);

}  // namespace kivo
