// The HTTP client on Windows, on WinHTTP in asynchronous mode so that one deadline can bound a
// whole request (WinHTTP's own time-outs are per phase).
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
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

// The classification of WinHTTP's codes that the callers rely on; it matches the libcurl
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

// What WinHTTP's callback thread reports for one request.
class RequestProgress {
 public:
  void finish_with_status(int status) { finish(status, 0); }
  void finish_with_error(DWORD code) { finish(0, code); }

  // WinHTTP may call back after the requester stopped waiting (a closed handle still finishes
  // its pending step first), so the progress keeps itself alive until the handle's last call.
  void keep_alive_until_closed(std::shared_ptr<RequestProgress> self) {
    std::lock_guard lock(mutex_);
    self_ = std::move(self);
  }

  void on_closed() {
    std::shared_ptr<RequestProgress> last;
    std::lock_guard lock(mutex_);
    last = std::move(self_);
  }

  // Answers false when the deadline passed first.
  bool wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return done_; });
  }

  int status() const { return status_; }
  DWORD error() const { return error_; }

 private:
  void finish(int status, DWORD error) {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    status_ = status;
    error_ = error;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::shared_ptr<RequestProgress> self_;
  int status_ = 0;
  DWORD error_ = 0;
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

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient(InternetHandle session, const HttpClientOptions& options)
      : session_(std::move(session)), options_(options) {}

  std::expected<int, HttpError> send(HttpMethod method, std::string_view url) override {
    const auto deadline = std::chrono::steady_clock::now() + options_.total_timeout;
    const auto parts = crack_url(url);
    if (!parts) return std::unexpected(error_of(parts.error()));
    InternetHandle connection(WinHttpConnect(session_.get(), parts->host.c_str(), parts->port, 0));
    if (!connection) return std::unexpected(error_of(GetLastError()));
    const DWORD flags = (parts->secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                        WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    HINTERNET request =
        WinHttpOpenRequest(connection.get(), method == HttpMethod::Head ? L"HEAD" : L"GET",
                           parts->path_and_query.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (request == nullptr) return std::unexpected(error_of(GetLastError()));
    return run(request, deadline);
  }

 private:
  // Owns the request handle and closes it, answered or not, by the deadline.
  std::expected<int, HttpError> run(HINTERNET request,
                                    std::chrono::steady_clock::time_point deadline) {
    auto progress = std::make_shared<RequestProgress>();
    auto context = reinterpret_cast<DWORD_PTR>(progress.get());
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
    if (watched) progress->keep_alive_until_closed(progress);
    if (!watched || !WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                        WINHTTP_NO_REQUEST_DATA, 0, 0, context)) {
      progress->finish_with_error(GetLastError());
    }
    const bool finished = progress->wait_until(deadline);
    WinHttpCloseHandle(request);
    if (!finished) return std::unexpected(error_of(ERROR_WINHTTP_TIMEOUT));
    if (progress->error() != 0) return std::unexpected(error_of(progress->error()));
    return progress->status();
  }

  InternetHandle session_;
  HttpClientOptions options_;
};

}  // namespace

std::expected<std::unique_ptr<HttpClient>, std::string> make_http_client(
    const HttpClientOptions& options) {
  InternetHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                     WINHTTP_FLAG_ASYNC));
  if (!session) return std::unexpected(error_text(GetLastError()));
  return std::make_unique<WinHttpClient>(std::move(session), options);
}

}  // namespace kivo
