// The HTTP client on Linux, on libcurl.
#include <curl/curl.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "src/platform/http_client.h"

namespace kivo {
namespace {

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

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

// One request: its handle, what watches its headers, and who is told the outcome. Shared by
// the client and the driver, so that either may let go first.
struct Transfer {
  CurlHandle handle;
  ResponseWatcher watcher;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  std::string url;
  HttpCompletion done;
};

HttpResult outcome_of(Transfer& transfer, CURLcode code) {
  if (transfer.watcher.final_arrived()) return transfer.watcher.status();
  if (code == CURLE_OK) {
    // Only reachable when a response ended without its blank line; its status still counts.
    long status = 0;
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) return static_cast<int>(status);
  }
  std::string text = transfer.error_buffer[0] != '\0' ? std::string(transfer.error_buffer.data())
                                                      : std::string(curl_easy_strerror(code));
  return std::unexpected(HttpError{classify(code), std::move(text)});
}

struct MultiHandleDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;

// Runs every request of the process on one thread through libcurl's multi interface, so any
// number of requests wait at once without a thread each. Requests are handed over through
// queues; only the driver's thread touches the multi handle.
//
// The driver's thread is also where libcurl is initialised, so that the TLS library's
// per-thread state lives on this thread alone. The driver is a function-local static built
// after that initialisation registered the TLS library's exit cleanup, so the driver ends
// (and its thread, whose state the TLS library then frees) before that cleanup runs; a worker
// of the run time that ended later would find its state orphaned.
class CurlDriver {
 public:
  static CurlDriver& instance() {
    static CurlDriver driver;
    return driver;
  }

  ~CurlDriver() {
    if (!thread_.joinable()) return;
    {
      // The wake-up is sent under the lock: the thread cleans the multi handle up once it has
      // seen `stopping_`, which it reads under the same lock.
      std::lock_guard lock(mutex_);
      stopping_ = true;
      curl_multi_wakeup(multi_.get());
    }
    thread_.join();
  }

  // libcurl's initialisation, as the driver's thread got it; no request runs without it.
  CURLcode initialisation() const { return initialisation_; }

  void start(std::shared_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      to_start_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_.get());
  }

  void abandon(std::shared_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      to_abandon_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_.get());
  }

 private:
  CurlDriver() {
    std::promise<CURLcode> initialised;
    std::future<CURLcode> outcome = initialised.get_future();
    thread_ = std::thread([this, &initialised] { run(initialised); });
    initialisation_ = outcome.get();
    if (initialisation_ != CURLE_OK) thread_.join();
  }

  // `initialised` belongs to the constructor, which returns once it is set.
  void run(std::promise<CURLcode>& initialised) {
    CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code == CURLE_OK) {
      multi_.reset(curl_multi_init());
      if (!multi_) code = CURLE_OUT_OF_MEMORY;
    }
    initialised.set_value(code);
    if (code != CURLE_OK) return;
    drive();
    end();
  }

  void drive() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> starting;
      std::vector<std::shared_ptr<Transfer>> abandoned;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        starting.swap(to_start_);
        abandoned.swap(to_abandon_);
      }
      // Started before the abandoned are forgotten: a request may be both by now.
      for (auto& transfer : starting)
        begin(std::move(transfer));
      for (auto& transfer : abandoned)
        forget(*transfer);
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      finish_completed();
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
  }

  // The requests still running are dropped unanswered, and the multi handle goes, on this
  // thread. A client that outlives the driver still owns its request's handle.
  void end() {
    for (auto& [handle, transfer] : running_)
      curl_multi_remove_handle(multi_.get(), handle);
    running_.clear();
    {
      std::lock_guard lock(mutex_);
      to_start_.clear();
      to_abandon_.clear();
    }
    multi_.reset();
  }

  void begin(std::shared_ptr<Transfer> transfer) {
    CURL* handle = transfer->handle.get();
    if (const CURLMcode code = curl_multi_add_handle(multi_.get(), handle); code != CURLM_OK) {
      if (transfer->done) {
        transfer->done(std::unexpected(HttpError{HttpFailure::Other, curl_multi_strerror(code)}));
      }
      return;
    }
    running_.emplace(handle, std::move(transfer));
  }

  void forget(Transfer& transfer) {
    const auto found = running_.find(transfer.handle.get());
    if (found == running_.end()) return;
    curl_multi_remove_handle(multi_.get(), found->first);
    running_.erase(found);
  }

  void finish_completed() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto found = running_.find(message->easy_handle);
      if (found == running_.end()) continue;
      const CURLcode code = message->data.result;
      std::shared_ptr<Transfer> transfer = std::move(found->second);
      running_.erase(found);
      curl_multi_remove_handle(multi_.get(), transfer->handle.get());
      HttpCompletion done = std::move(transfer->done);
      if (done) done(outcome_of(*transfer, code));
    }
  }

  CURLcode initialisation_ = CURLE_FAILED_INIT;
  MultiHandle multi_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<Transfer>> to_start_;
  std::vector<std::shared_ptr<Transfer>> to_abandon_;
  std::map<CURL*, std::shared_ptr<Transfer>> running_;  // the driver's thread only
  std::thread thread_;
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(const HttpClientOptions& options) : options_(options) {}

  ~CurlHttpClient() override {
    if (current_) CurlDriver::instance().abandon(std::move(current_));
  }

  // Checks once that this libcurl has every feature the requests rely on.
  std::expected<void, std::string> check() {
    auto transfer = make_transfer();
    if (!transfer) return std::unexpected(transfer.error());
    return {};
  }

  void send(HttpMethod method, std::string url, HttpCompletion done) override {
    if (current_) CurlDriver::instance().abandon(std::move(current_));
    auto transfer = make_transfer();
    if (!transfer) {
      return done(std::unexpected(HttpError{HttpFailure::Other, std::move(transfer.error())}));
    }
    current_ = std::move(*transfer);
    CURL* curl = current_->handle.get();
    current_->url = std::move(url);
    current_->done = std::move(done);
    curl_easy_setopt(curl, CURLOPT_URL, current_->url.c_str());
    if (method == HttpMethod::Head) {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    CurlDriver::instance().start(current_);
  }

 private:
  std::expected<std::shared_ptr<Transfer>, std::string> make_transfer() const {
    auto transfer = std::make_shared<Transfer>();
    transfer->handle.reset(curl_easy_init());
    if (!transfer->handle) return std::unexpected(std::string("libcurl could not create a handle"));
    CURL* curl = transfer->handle.get();
    struct Step {
      CURLcode code;
      std::string_view what;
    };
    // A failing step means this libcurl lacks a feature the client relies on.
    const Step steps[] = {
        {curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->error_buffer.data()),
         "error buffer"},
        // No thread may receive signals from name-resolution time-outs.
        {curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), "no signals"},
        {curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                          static_cast<long>(options_.total_timeout.count())),
         "time-out"},
        {curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L), "redirects"},
        {curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options_.max_redirects)),
         "redirect limit"},
        // Web addresses only, also where a redirect points: a server must not be able to send
        // the client to a file or to another protocol.
        {curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"), "protocols"},
        {curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"), "redirect protocols"},
        {curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_curl_header), "header callback"},
        {curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer->watcher), "header watcher"},
        // A proxy's answer to a tunnel request is not the server's response.
        {curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L), "proxy headers"},
        {curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_curl_body), "body callback"},
        // All requests share one multi handle; no connection may pass from one client, or
        // one request, to another.
        {curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L), "no connection reuse"},
        {curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L), "fresh connections"},
    };
    for (const Step& step : steps) {
      if (step.code != CURLE_OK) {
        return std::unexpected(fmt::format("{}: {}", step.what, curl_easy_strerror(step.code)));
      }
    }
    return transfer;
  }

  HttpClientOptions options_;
  std::shared_ptr<Transfer> current_;
};

}  // namespace

std::expected<std::unique_ptr<HttpClient>, std::string> make_http_client(
    const HttpClientOptions& options) {
  if (const CURLcode code = CurlDriver::instance().initialisation(); code != CURLE_OK) {
    return std::unexpected(
        fmt::format("libcurl initialisation failed: {}", curl_easy_strerror(code)));
  }
  auto client = std::make_unique<CurlHttpClient>(options);
  if (auto checked = client->check(); !checked) return std::unexpected(std::move(checked).error());
  return client;
}

}  // namespace kivo
