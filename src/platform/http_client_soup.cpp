// The HTTP client on Linux, on libsoup: the network library the web engine loads anyway, so
// the probes add no TLS or protocol libraries of their own to the program.
#include <libsoup/soup.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <fmt/core.h>

#include "base/native/gobject_ptr.h"
#include "src/platform/http_client.h"

namespace kivo {
namespace {

using base::native::GCharPtr;
using base::native::GErrorPtr;
using base::native::GObjectPtr;
using base::native::UniqueNative;
using GUriPtr = UniqueNative<GUri*, &g_uri_unref>;
using GSourcePtr = UniqueNative<GSource*, &g_source_unref>;
using GMainContextPtr = UniqueNative<GMainContext*, &g_main_context_unref>;

// The classification that the callers rely on. A TLS handshake failure counts as a connection
// error: no usable connection exists and a second method would fail the same way.
HttpFailure classify(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR) {
    return HttpFailure::Connect;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
      case G_IO_ERROR_PROXY_NEED_AUTH:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
        return HttpFailure::Connect;
      case G_IO_ERROR_TIMED_OUT:
        return HttpFailure::Timeout;
      default:
        break;
    }
  }
  return HttpFailure::Other;
}

struct Transfer;

bool is_web_scheme(const char* scheme) {
  return scheme != nullptr &&
         (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

// Every request of the process runs on one thread with a main context of its own, so any
// number of requests wait at once without a thread each. Everything of libsoup is made, used
// and released on that thread; other threads only hand tasks over.
class SoupDriver {
 public:
  static SoupDriver& instance() {
    static SoupDriver driver;
    return driver;
  }

  // The requests still running are cancelled unanswered, and the thread ends once libsoup
  // has let go of them.
  ~SoupDriver() {
    post([this] { stopping_ = true; });
    thread_.join();
    gone_ = true;
  }

  // Runs `task` on the driver's thread, in the order posted; nothing once the driver has
  // ended (a client that outlives it has nothing left to stop).
  void post(std::move_only_function<void()> task) {
    if (gone_) return;
    auto boxed = std::make_unique<std::move_only_function<void()>>(std::move(task));
    g_main_context_invoke_full(
        context_.get(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::move_only_function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed.release(),
        [](gpointer data) {
          std::unique_ptr<std::move_only_function<void()>>(
              static_cast<std::move_only_function<void()>*>(data));
        });
  }

  GMainContext* context() const { return context_.get(); }

  // The driver's thread only: what is running, so that an end can cancel it.
  std::set<std::shared_ptr<Transfer>>& running() { return running_; }

 private:
  SoupDriver() : context_(g_main_context_new()) {
    std::promise<void> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] { run(started); });
    ready.wait();
  }

  void run(std::promise<void>& started) {
    g_main_context_push_thread_default(context_.get());
    started.set_value();
    while (!stopping_)
      g_main_context_iteration(context_.get(), TRUE);
    cancel_running();
    // libsoup answers every cancelled request; its last references go with those answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!running_.empty() && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(context_.get(), FALSE);
    running_.clear();
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }

  void cancel_running();

  GMainContextPtr context_;
  std::thread thread_;
  bool stopping_ = false;  // the driver's thread only
  static inline std::atomic<bool> gone_ = false;
  std::set<std::shared_ptr<Transfer>> running_;
};

// One request, its redirects included; the driver's thread only once started. Shared by the
// client and libsoup's callbacks, so that either may let go first.
struct Transfer : std::enable_shared_from_this<Transfer> {
  HttpMethod method = HttpMethod::Head;
  std::string url;
  HttpClientOptions options;
  HttpCompletion done;
  int redirects = 0;
  bool timed_out = false;
  GObjectPtr<SoupSession> session;
  GObjectPtr<GCancellable> cancellable;
  GSourcePtr timer;

  // Starts the first request and the total time-out.
  void begin() {
    if (!is_web_scheme(g_uri_peek_scheme(url.c_str()))) {
      return finish(std::unexpected(HttpError{
          HttpFailure::Other, fmt::format("Protocol not supported or disabled: {}", url)}));
    }
    // A session of its own: no connection passes from one request to another.
    session = GObjectPtr<SoupSession>::adopt(soup_session_new());
    cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    timer.reset(g_timeout_source_new(static_cast<guint>(options.total_timeout.count())));
    // Owned by the timer source, which frees it with the source.
    auto weak = std::make_unique<std::weak_ptr<Transfer>>(weak_from_this());
    g_source_set_callback(
        timer.get(),
        [](gpointer data) -> gboolean {
          if (auto self = static_cast<std::weak_ptr<Transfer>*>(data)->lock()) {
            self->timed_out = true;
            g_cancellable_cancel(self->cancellable.get());
          }
          return G_SOURCE_REMOVE;
        },
        weak.release(),
        [](gpointer data) {
          std::unique_ptr<std::weak_ptr<Transfer>>(static_cast<std::weak_ptr<Transfer>*>(data));
        });
    g_source_attach(timer.get(), SoupDriver::instance().context());
    send(url);
  }

  // Stops without an answer.
  void abandon() {
    done = nullptr;
    if (cancellable) g_cancellable_cancel(cancellable.get());
  }

 private:
  void send(const std::string& target) {
    GObjectPtr<SoupMessage> message = GObjectPtr<SoupMessage>::adopt(
        soup_message_new(method == HttpMethod::Head ? "HEAD" : "GET", target.c_str()));
    if (!message) {
      return finish(
          std::unexpected(HttpError{HttpFailure::Other, fmt::format("URL rejected: {}", target)}));
    }
    // Redirects are followed here, to count them and to keep them on web addresses.
    soup_message_add_flags(
        message.get(),
        static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_NEW_CONNECTION));
    // Owned by the callback, which libsoup calls exactly once.
    auto self = std::make_unique<std::shared_ptr<Transfer>>(shared_from_this());
    soup_session_send_async(
        session.get(), message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Transfer>> owner(
              static_cast<std::shared_ptr<Transfer>*>(data));
          (*owner)->on_headers(SOUP_SESSION(source), result);
        },
        self.release());
    message_ = std::move(message);
  }

  // The final response's headers, a redirect to follow, or why there is no response. The
  // body is never read: the stream goes, and the connection with it.
  void on_headers(SoupSession* source, GAsyncResult* result) {
    GError* raw_error = nullptr;
    const auto stream =
        GObjectPtr<GInputStream>::adopt(soup_session_send_finish(source, result, &raw_error));
    const GErrorPtr error(raw_error);
    if (!done) return finish_quietly();
    if (!stream) {
      if (timed_out) {
        return finish(std::unexpected(
            HttpError{HttpFailure::Timeout, fmt::format("Operation timed out after {} milliseconds",
                                                        options.total_timeout.count())}));
      }
      if (!error) return finish(std::unexpected(HttpError{HttpFailure::Other, "no response"}));
      return finish(std::unexpected(HttpError{classify(error.get()), error.get()->message}));
    }
    const int status = static_cast<int>(soup_message_get_status(message_.get()));
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message_.get()), "Location");
    if (status < 300 || status >= 400 || status == 304 || location == nullptr) {
      return finish(status);
    }
    if (redirects >= options.max_redirects) {
      return finish(std::unexpected(
          HttpError{HttpFailure::Other,
                    fmt::format("Maximum ({}) redirects followed", options.max_redirects)}));
    }
    GError* uri_error = nullptr;
    const GUriPtr next(g_uri_parse_relative(soup_message_get_uri(message_.get()), location,
                                            static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS),
                                            &uri_error));
    const GErrorPtr owned_uri_error(uri_error);
    if (!next || !is_web_scheme(g_uri_get_scheme(next.get()))) {
      return finish(std::unexpected(HttpError{
          HttpFailure::Other, fmt::format("Redirect to an unsupported address: {}", location)}));
    }
    ++redirects;
    const GCharPtr text(g_uri_to_string(next.get()));
    send(text.get());
  }

  void finish(HttpResult outcome) {
    HttpCompletion completion = std::move(done);
    done = nullptr;
    finish_quietly();
    if (completion) completion(std::move(outcome));
  }

  void finish_quietly() {
    if (timer) g_source_destroy(timer.get());
    SoupDriver::instance().running().erase(shared_from_this());
  }

  GObjectPtr<SoupMessage> message_;
};

void SoupDriver::cancel_running() {
  // A copy: a request may be answered, and leave the set, while it is being cancelled.
  const auto all = running_;
  for (const auto& transfer : all)
    transfer->abandon();
}

class SoupHttpClient final : public HttpClient {
 public:
  explicit SoupHttpClient(const HttpClientOptions& options) : options_(options) {}

  ~SoupHttpClient() override { abandon_current(); }

  void send(HttpMethod method, std::string url, HttpCompletion done) override {
    abandon_current();
    auto transfer = std::make_shared<Transfer>();
    transfer->method = method;
    transfer->url = std::move(url);
    transfer->options = options_;
    transfer->done = std::move(done);
    current_ = transfer;
    SoupDriver::instance().post([transfer = std::move(transfer)] {
      SoupDriver::instance().running().insert(transfer);
      transfer->begin();
    });
  }

 private:
  void abandon_current() {
    if (!current_) return;
    SoupDriver::instance().post([transfer = std::move(current_)] { transfer->abandon(); });
  }

  HttpClientOptions options_;
  std::shared_ptr<Transfer> current_;
};

}  // namespace

void prepare_http_clients(const std::string& url) {
  // The scheme as the requests read it (lower-cased by the library).
  const bool secure = g_strcmp0(g_uri_peek_scheme(url.c_str()), "https") == 0;
  SoupDriver::instance().post([secure] {
    // Each loads its module once per process; requests made later find them ready.
    (void)GObjectPtr<SoupSession>::adopt(soup_session_new());
    (void)g_proxy_resolver_get_default();
    (void)g_network_monitor_get_default();
    (void)GObjectPtr<GResolver>::adopt(g_resolver_get_default());
    if (secure) {
      (void)GObjectPtr<GTlsDatabase>::adopt(
          g_tls_backend_get_default_database(g_tls_backend_get_default()));
    }
  });
}

std::expected<std::unique_ptr<HttpClient>, std::string> make_http_client(
    const HttpClientOptions& options) {
  return std::make_unique<SoupHttpClient>(options);
}

}  // namespace kivo
