#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

using Bytes = std::vector<std::uint8_t>;

// An error of the HTTP message model: an invalid method, address, header name or value.
struct HttpError {
  std::string message;
};

// One header name (held in lower case) with its values in the order they were added.
struct HttpHeader {
  std::string name;
  std::vector<std::string> values;
};

// Header collection: names in the order in which each was first added. Lookups compare
// names without regard to ASCII case and never allocate.
class HttpHeaders {
 public:
  // Adds a value under the name (lower-cased), after the values it already has.
  void append(std::string_view name, std::string_view value);
  // Replaces every value of the name with this one.
  void set(std::string_view name, std::string_view value);
  // The values of the name, or nullptr.
  const std::vector<std::string>* find(std::string_view name) const;
  // The first value of the name, or an empty view when there is none.
  std::string_view first(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  bool empty() const { return headers_.empty(); }
  std::size_t size() const { return headers_.size(); }
  auto begin() const { return headers_.begin(); }
  auto end() const { return headers_.end(); }

 private:
  HttpHeader* find_mutable(std::string_view name);
  std::vector<HttpHeader> headers_;
};

// A request as handed to a protocol handler or a page-message handler. The version is always
// HTTP/1.1 here.
struct HttpRequest {
  std::string method = "GET";
  std::string uri;
  HttpHeaders headers;
  Bytes body;
};

// A protocol handler's answer.
struct HttpResponse {
  std::uint16_t status = 200;
  HttpHeaders headers;
  Bytes body;
};

// Validity rules of the message model.
bool is_http_token(std::string_view text);  // method names and header names
bool is_http_header_value(std::string_view value);
bool is_http_uri(std::string_view uri);

// Builds a request record, refusing text the message model does not accept.
std::expected<HttpRequest, HttpError> make_http_request(std::string_view method,
                                                        std::string_view uri,
                                                        const std::vector<HttpHeader>& headers,
                                                        Bytes body);

// The registry's reason phrase of a status code, or "OK" for a code that has none.
std::string_view reason_phrase(std::uint16_t status);

}  // namespace webview
