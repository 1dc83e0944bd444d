// The HTTP client on Windows, on WinHTTP in asynchronous mode so that one deadline can bound a
// whole request (WinHTTP's own time-outs are per phase).
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "base/utf16.h"
#include "src/platform/http_client.h"

namespace kivo {
namespace {

struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// The classification of WinHTTP's codes that the callers rely on; it matches the Linux
// client's: a failed TLS handshake counts as no connection.
HttpFailure classify(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_SECURE_FAILURE:
      return HttpFailure::Connect;
    case ERROR_WINHTTP_TIMEOUT:
      return HttpFailure::Timeout;
    default:
      return HttpFailure::Other;
  }
}

std::string_view known_text(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "The operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "The server name or address could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection with the server was terminated abnormally";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server returned an invalid or unrecognized response";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "The redirection failed";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "A security error occurred";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "The URL uses an unrecognized scheme";
    case ERROR_WINHTTP_INVALID_URL:
      return "The URL is invalid";
    default:
      return {};
  }
}

// The system's message for the code when it has one, else ours; the code is always named.
std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = base::wide_to_utf8(std::wstring_view(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = std::string(known_text(code));
  if (text.empty()) return fmt::format("WinHTTP error {}", code);
  return fmt::format("{} (WinHTTP error {})", text, code);
}

HttpError error_of(DWORD code) {
  return HttpError{classify(code), error_text(code)};
}

// What WinHTTP's callback thread (or the deadline) reports for one request; the first report
// is handed to the requester, later ones are dropped.
class RequestProgress {
 public:
  explicit RequestProgress(HttpCompletion done) : done_(std::move(done)) {}

  void finish_with_status(int status) { finish(status); }
  void finish_with_error(DWORD code) { finish(std::unexpected(error_of(code))); }

  // WinHTTP may call back after the requester let go (a closed handle still finishes its
  // pending step first), so the progress keeps itself alive until the handle's last call.
  void keep_alive_until_closed(std::shared_ptr<RequestProgress> self) {
    std::lock_guard lock(mutex_);
    self_ = std::move(self);
  }

  void on_closed() {
    std::shared_ptr<RequestProgress> last;
    std::lock_guard lock(mutex_);
    last = std::move(self_);
  }

 private:
  void finish(HttpResult result) {
    HttpCompletion done;
    {
      std::lock_guard lock(mutex_);
      done = std::move(done_);
      done_ = nullptr;
    }
    if (done) done(std::move(result));
  }

  std::mutex mutex_;
  HttpCompletion done_;
  std::shared_ptr<RequestProgress> self_;
};

void CALLBACK on_request_status(HINTERNET request, DWORD_PTR context, DWORD status, void* info,
                                DWORD) noexcept {
  auto* progress = reinterpret_cast<RequestProgress*>(context);
  if (progress == nullptr) return;
  try {
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!WinHttpReceiveResponse(request, nullptr)) progress->finish_with_error(GetLastError());
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
        // The headers of the final response are in; the body is never asked for.
        DWORD code = 0;
        DWORD size = sizeof(code);
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                                WINHTTP_NO_HEADER_INDEX)) {
          progress->finish_with_status(static_cast<int>(code));
        } else {
          progress->finish_with_error(GetLastError());
        }
        break;
      }
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        progress->finish_with_error(static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError);
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        progress->on_closed();
        break;
      default:
        break;
    }
  } catch (...) {
    progress->finish_with_error(ERROR_WINHTTP_INTERNAL_ERROR);
  }
}

struct UrlParts {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path_and_query;
  bool secure = false;
};

std::expected<UrlParts, DWORD> crack_url(std::string_view url) {
  const std::wstring wide = base::utf8_to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return std::unexpected(GetLastError());
  }
  UrlParts result;
  result.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  if (result.host.size() >= 2 && result.host.front() == L'[' && result.host.back() == L']') {
    result.host = result.host.substr(1, result.host.size() - 2);
  }
  result.port = parts.nPort;
  result.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  result.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  std::wstring_view extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  // The fragment never goes to the server.
  extra = extra.substr(0, extra.find(L'#'));
  result.path_and_query += extra;
  if (result.path_and_query.empty()) result.path_and_query = L"/";
  return result;
}

void CALLBACK on_deadline(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) noexcept {
  try {
    static_cast<RequestProgress*>(context)->finish_with_error(ERROR_WINHTTP_TIMEOUT);
  } catch (...) {
    // Nothing may leave a system callback; the request then ends with its own time-outs.
  }
}

// One request in flight: its handles and the timer of its deadline. Ending it stops the timer
// (waiting for a deadline callback already running) and closes the request, answered or not.
class ActiveRequest {
 public:
  ActiveRequest(InternetHandle connection, HINTERNET request,
                std::shared_ptr<RequestProgress> progress)
      : connection_(std::move(connection)), request_(request), progress_(std::move(progress)) {}
  ~ActiveRequest() {
    if (deadline_ != nullptr) {
      SetThreadpoolTimer(deadline_, nullptr, 0, 0);
      WaitForThreadpoolTimerCallbacks(deadline_, TRUE);
      CloseThreadpoolTimer(deadline_);
    }
    WinHttpCloseHandle(request_);
  }
  ActiveRequest(const ActiveRequest&) = delete;
  ActiveRequest& operator=(const ActiveRequest&) = delete;

  // False when the system has no timer for it.
  bool set_deadline(std::chrono::milliseconds after) {
    deadline_ = CreateThreadpoolTimer(on_deadline, progress_.get(), nullptr);
    if (deadline_ == nullptr) return false;
    ULARGE_INTEGER due{};
    due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(after.count()) * 10'000);
    FILETIME relative{due.LowPart, due.HighPart};
    SetThreadpoolTimer(deadline_, &relative, 0, 0);
    return true;
  }

  HINTERNET handle() const { return request_; }
  RequestProgress& progress() { return *progress_; }
  std::shared_ptr<RequestProgress> shared_progress() const { return progress_; }

 private:
  InternetHandle connection_;
  HINTERNET request_;
  std::shared_ptr<RequestProgress> progress_;
  PTP_TIMER deadline_ = nullptr;
};

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient(InternetHandle session, const HttpClientOptions& options)
      : session_(std::move(session)), options_(options) {}

  void send(HttpMethod method, std::string url, HttpCompletion done) override {
    current_.reset();
    const auto parts = crack_url(url);
    if (!parts) return done(std::unexpected(error_of(parts.error())));
    InternetHandle connection(WinHttpConnect(session_.get(), parts->host.c_str(), parts->port, 0));
    if (!connection) return done(std::unexpected(error_of(GetLastError())));
    const DWORD flags = (parts->secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                        WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    HINTERNET request =
        WinHttpOpenRequest(connection.get(), method == HttpMethod::Head ? L"HEAD" : L"GET",
                           parts->path_and_query.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (request == nullptr) return done(std::unexpected(error_of(GetLastError())));
    current_ = std::make_unique<ActiveRequest>(std::move(connection), request,
                                               std::make_shared<RequestProgress>(std::move(done)));
    start(*current_);
  }

 private:
  // The request is answered through its progress: by WinHTTP's callback, or by the deadline.
  void start(ActiveRequest& active) {
    HINTERNET request = active.handle();
    RequestProgress& progress = active.progress();
    auto context = reinterpret_cast<DWORD_PTR>(&progress);
    DWORD redirects = static_cast<DWORD>(options_.max_redirects);
    const auto phase_ms = static_cast<int>(options_.total_timeout.count());
    const bool prepared =
        WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)) &&
        WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                         sizeof(redirects)) &&
        WinHttpSetTimeouts(request, phase_ms, phase_ms, phase_ms, phase_ms);
    // Once the callback is in place, WinHTTP reports the handle's closing through it.
    const bool watched =
        prepared && WinHttpSetStatusCallback(request, on_request_status,
                                             WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS,
                                             0) != WINHTTP_INVALID_STATUS_CALLBACK;
    if (!watched) return progress.finish_with_error(GetLastError());
    // The handle's closing, not the requester, ends the progress's life.
    progress.keep_alive_until_closed(active.shared_progress());
    if (!active.set_deadline(options_.total_timeout)) {
      return progress.finish_with_error(GetLastError());
    }
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, context)) {
      progress.finish_with_error(GetLastError());
    }
  }

  InternetHandle session_;
  HttpClientOptions options_;
  std::unique_ptr<ActiveRequest> current_;
};

}  // namespace

// Nothing is readied ahead on Windows: each client opens its own WinHTTP session when made.
void prepare_http_clients(const std::string&) {}

std::expected<std::unique_ptr<HttpClient>, std::string> make_http_client(
    const HttpClientOptions& options) {
  InternetHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                     WINHTTP_FLAG_ASYNC));
  if (!session) return std::unexpected(error_text(GetLastError()));
  return std::make_unique<WinHttpClient>(std::move(session), options);
}

}  // namespace kivo
