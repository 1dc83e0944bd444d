// The HTTP client on Linux, on libcurl.
#include <curl/curl.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "src/platform/http_client.h"

namespace kivo {
namespace {

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// curl_global_init is not safe to race with itself; a function-local static runs it once.
CURLcode global_init_once() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

// The classification of libcurl's codes that the callers rely on. A TLS handshake failure
// counts as a connection error: no usable connection exists and a second method would fail
// the same way.
HttpFailure classify(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return HttpFailure::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::Timeout;
    default:
      return HttpFailure::Other;
  }
}

// Watches the header lines of every response of one request (redirects and interim answers
// included) and stops the transfer once the final response's headers are complete, so that
// no body is ever read.
class ResponseWatcher {
 public:
  // Answers false to stop the transfer.
  bool on_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      status_ = parse_status(line);
      has_location_ = false;
      return true;
    }
    if (is_location(line)) {
      has_location_ = true;
      return true;
    }
    if (line == "\r\n" || line == "\n") return on_headers_end();
    return true;
  }

  bool final_arrived() const { return final_arrived_; }
  int status() const { return status_; }

 private:
  bool on_headers_end() {
    // An interim answer precedes the real one.
    if (status_ >= 100 && status_ < 200) return true;
    // libcurl follows a redirect that names its target (or fails when there are too many).
    if (status_ >= 300 && status_ < 400 && has_location_) return true;
    final_arrived_ = true;
    return false;
  }

  static int parse_status(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    const auto digits = line.substr(space + 1, 3);
    int status = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), status);
    return status;
  }

  static bool is_location(std::string_view line) {
    constexpr std::string_view name = "location:";
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = line[i];
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower != name[i]) return false;
    }
    return true;
  }

  int status_ = 0;
  bool has_location_ = false;
  bool final_arrived_ = false;
};

std::size_t on_curl_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* watcher = static_cast<ResponseWatcher*>(user);
  const std::size_t length = size * count;
  return watcher->on_header_line(std::string_view(data, length)) ? length : 0;
}

// Never reached in practice (the headers' end stops the transfer first); refusing the data
// keeps the promise that no body is read.
std::size_t on_curl_body(char*, std::size_t, std::size_t, void*) {
  return 0;
}

class CurlHttpClient final : public HttpClient {
 public:
  static std::expected<std::unique_ptr<HttpClient>, std::string> create(
      const HttpClientOptions& options) {
    CurlHandle handle(curl_easy_init());
    if (!handle) return std::unexpected(std::string("libcurl could not create a handle"));
    // The handle points at the client's error buffer, so the client gets its address first.
    auto client = std::make_unique<CurlHttpClient>(std::move(handle));
    if (auto configured = client->configure(options); !configured) {
      return std::unexpected(std::move(configured).error());
    }
    return client;
  }

  std::expected<int, HttpError> send(HttpMethod method, std::string_view url) override {
    CURL* curl = handle_.get();
    const std::string url_text(url);
    ResponseWatcher watcher;
    error_buffer_[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &watcher);
    if (method == HttpMethod::Head) {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    if (watcher.final_arrived()) return watcher.status();
    if (code == CURLE_OK) {
      // Only reachable when a response ended without its blank line; its status still counts.
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      if (status > 0) return static_cast<int>(status);
    }
    std::string text = error_buffer_[0] != '\0' ? std::string(error_buffer_.data())
                                                : std::string(curl_easy_strerror(code));
    return std::unexpected(HttpError{classify(code), std::move(text)});
  }

  explicit CurlHttpClient(CurlHandle handle) : handle_(std::move(handle)) {}

 private:
  std::expected<void, std::string> configure(const HttpClientOptions& options) {
    CURL* curl = handle_.get();
    struct Step {
      CURLcode code;
      std::string_view what;
    };
    // A failing step means this libcurl lacks a feature the client relies on.
    const Step steps[] = {
        {curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer_.data()), "error buffer"},
        // Worker threads must not receive signals from name-resolution time-outs.
        {curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), "no signals"},
        {curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                          static_cast<long>(options.total_timeout.count())),
         "time-out"},
        {curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L), "redirects"},
        {curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects)),
         "redirect limit"},
        // Web addresses only, also where a redirect points: a server must not be able to send
        // the client to a file or to another protocol.
        {curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"), "protocols"},
        {curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"), "redirect protocols"},
        {curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_curl_header), "header callback"},
        // A proxy's answer to a tunnel request is not the server's response.
        {curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L), "proxy headers"},
        {curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_curl_body), "body callback"},
    };
    for (const Step& step : steps) {
      if (step.code != CURLE_OK) {
        return std::unexpected(fmt::format("{}: {}", step.what, curl_easy_strerror(step.code)));
      }
    }
    return {};
  }

  CurlHandle handle_;
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
};

}  // namespace

std::expected<std::unique_ptr<HttpClient>, std::string> make_http_client(
    const HttpClientOptions& options) {
  if (const CURLcode code = global_init_once(); code != CURLE_OK) {
    return std::unexpected(
        fmt::format("libcurl initialisation failed: {}", curl_easy_strerror(code)));
  }
  return CurlHttpClient::create(options);
}

}  // namespace kivo
