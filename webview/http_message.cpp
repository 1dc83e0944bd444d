/*
 * Keeps headers as a list of names with their values, checks the text of requests and maps status
 * codes to phrases. make_http_request runs the character checks piece by piece and copies what
 * passes into a local record, so a caller gets either a complete request or an error. Adding and
 * replacing share one lookup, which keeps a single entry per name whatever its case. The
 * collection itself checks nothing: a request filled in directly skips the checks.
 */
#include "webview/http_message.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace webview {
namespace {

// Plain arithmetic on A to Z, so the result does not depend on the locale: 'G' lies 6 past 'A' and
// becomes 'g'.
constexpr char to_lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Folding case never changes the length, so unequal sizes settle the answer, and equal sizes
  // keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower_ascii(a[i]) != to_lower_ascii(b[i])) return false;
  }
  return true;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = to_lower_ascii(c);
  return out;
}

// Spaces, colons, control characters and bytes above 0x7F reach the default, so "x-id" passes as a
// token while "x id" and "x:id" do not.
constexpr bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Longest address the message model keeps.
constexpr std::size_t MAX_URI_LENGTH = 65534;

}  // namespace

// Linear scan. The pointer leads into headers_, so use it before anything is pushed there: growth
// may move the entries.
HttpHeader* HttpHeaders::find_mutable(std::string_view name) {
  for (auto& header : headers_) {
    if (equals_ignoring_ascii_case(header.name, name)) return &header;
  }
  return nullptr;
}

void HttpHeaders::append(std::string_view name, std::string_view value) {
  if (HttpHeader* header = find_mutable(name)) {
    header->values.emplace_back(value);
    return;
  }
  headers_.push_back(HttpHeader{lower_ascii(name), {std::string(value)}});
}

void HttpHeaders::set(std::string_view name, std::string_view value) {
  if (HttpHeader* header = find_mutable(name)) {
    // The entry keeps its place in the collection's order; only its values change.
    header->values.assign(1, std::string(value));
    return;
  }
  headers_.push_back(HttpHeader{lower_ascii(name), {std::string(value)}});
}

const std::vector<std::string>* HttpHeaders::find(std::string_view name) const {
  for (const auto& header : headers_) {
    if (equals_ignoring_ascii_case(header.name, name)) return &header.values;
  }
  return nullptr;
}

std::string_view HttpHeaders::first(std::string_view name) const {
  const auto* values = find(name);
  // A missing name and an empty first value look the same to the caller; contains() tells them
  // apart. The view refers to the stored string, so it must not outlive that value.
  if (values == nullptr || values->empty()) return {};
  return values->front();
}

bool is_http_token(std::string_view text) {
  // all_of is true for an empty range, so empty text has to be refused separately.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_tchar(static_cast<unsigned char>(c));
  });
}

// An empty value passes, and so do bytes from 0x80 up, although header_block leaves such values
// out. Carriage return and line feed are refused.
bool is_http_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    // Where char is signed, a byte such as 0xC3 would be negative and fail the test below 0x20
    // without this cast.
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

// Checks length and characters, not structure: "a b" is refused, "a%20b" passes, and non-ASCII
// text has to be percent-encoded beforehand.
bool is_http_uri(std::string_view uri) {
  if (uri.empty() || uri.size() > MAX_URI_LENGTH) return false;
  return std::none_of(uri.begin(), uri.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c >= 0x7F;
  });
}

// The order of the checks decides which error is reported: with both a bad header name and a bad
// address, the caller hears of the header name.
std::expected<HttpRequest, HttpError> make_http_request(std::string_view method,
                                                        std::string_view uri,
                                                        const std::vector<HttpHeader>& headers,
                                                        Bytes body) {
  if (!is_http_token(method)) return std::unexpected(HttpError{"invalid HTTP method"});
  HttpRequest request;
  request.method = std::string(method);
  for (const auto& header : headers) {
    if (!is_http_token(header.name)) return std::unexpected(HttpError{"invalid HTTP header name"});
    for (const auto& value : header.values) {
      if (!is_http_header_value(value)) {
        return std::unexpected(HttpError{"failed to parse header value"});
      }
      // Names differing only in case are merged: "Accept" followed by "accept" gives one entry
      // with both values in input order. A header without values passes the name check but adds
      // nothing.
      request.headers.append(header.name, value);
    }
  }
  if (!is_http_uri(uri)) return std::unexpected(HttpError{"invalid uri character"});
  request.uri = std::string(uri);
  request.body = std::move(body);
  return request;
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    // Error codes without a case land here too: 599 gives "OK", so the phrase says nothing about
    // success.
    default:
      return "OK";
  }
}

}  // namespace webview
