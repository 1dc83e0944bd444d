// HTTP requests of the command protocol. The input is a request in text form: a line
// "METHOD URI [HTTP/1.1]", header lines "Name: value", an empty line and the body. A request the
// parser takes for a call must carry the same call as the page message a page would send for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "framework/core/ipc_protocol.h"
#include "tests/fuzz/fuzz_check.h"
#include "webview/http_message.h"

namespace {

using fuzz::require;

std::string_view take_line(std::string_view& text) {
  const std::size_t newline = text.find('\n');
  std::string_view line = text.substr(0, newline);
  text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

struct RequestText {
  std::string_view method;
  std::string_view uri;
  std::vector<webview::HttpHeader> headers;
  webview::Bytes body;
};

RequestText split_request(std::string_view text) {
  RequestText request;
  std::string_view line = take_line(text);
  const std::size_t space = line.find(' ');
  request.method = line.substr(0, space);
  request.uri = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  if (const auto version = request.uri.rfind(" HTTP/"); version != std::string_view::npos) {
    request.uri = request.uri.substr(0, version);
  }
  while (!text.empty()) {
    line = take_line(text);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (value.starts_with(' ') || value.starts_with('\t'))
      value.remove_prefix(1);
    request.headers.push_back({std::string(line.substr(0, colon)), {std::string(value)}});
  }
  request.body.assign(text.begin(), text.end());
  return request;
}

bool is_utf8(std::string_view text) {
  std::string again;
  for (std::size_t at = 0; at < text.size();) {
    base::append_utf8(again, base::decode_utf8(text, at));
  }
  return again == text;
}

// The page message a page sends for the same call.
void check_page_message_form(const hostkit::IpcCall& call) {
  const auto* payload = std::get_if<nlohmann::json>(&call.body);
  if (payload == nullptr || !is_utf8(call.command) || !is_utf8(call.invoke_key)) return;
  const nlohmann::json message = {{"cmd", call.command},
                                  {"callback", call.callback},
                                  {"error", call.error},
                                  {"payload", *payload},
                                  {"invokeKey", call.invoke_key}};
  const auto read = hostkit::parse_page_message(message.dump(), call.origin);
  require(read.has_value(), "the page message form of a call is refused");
  require(read->command == call.command && read->callback == call.callback &&
              read->error == call.error && read->body == call.body &&
              read->invoke_key == call.invoke_key && read->origin == call.origin,
          "the page message form carries another call");
}

void check_request(const webview::HttpRequest& request) {
  const auto call = hostkit::parse_ipc_request(request);
  if (!call) {
    require(!call.error().empty(), "a refusal without a reason");
    return;
  }
  require(!call->command.empty(), "a call without a command");
  const bool json = request.headers.first("Content-Type").starts_with("application/json");
  require(std::holds_alternative<nlohmann::json>(call->body) == json,
          "the body's form does not follow the content type");
  if (!json) {
    require(std::get<webview::Bytes>(call->body) == request.body, "a raw body was changed");
  }
  check_page_message_form(*call);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RequestText text = split_request(fuzz::as_text(data, size));
  // A request as the engines hand it over: through the message model's checks.
  auto request = webview::make_http_request(text.method, text.uri, text.headers, text.body);
  if (request) {
    check_request(*request);
    return 0;
  }
  // The parser does not rely on those checks.
  webview::HttpRequest raw;
  raw.method = std::string(text.method);
  raw.uri = std::string(text.uri);
  for (const auto& header : text.headers)
    raw.headers.append(header.name, header.values.front());
  raw.body = std::move(text.body);
  check_request(raw);
  return 0;
}
