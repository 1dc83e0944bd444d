#include "framework/core/ipc_protocol.h"

#include <charconv>

#include "framework/core/callback_script.h"

namespace hostkit {

namespace {

std::expected<std::uint32_t, std::string> parse_callback_id(std::string_view text,
                                                            std::string_view what) {
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected("missing or invalid " + std::string(what) + " header");
  }
  return id;
}

// The hex value of one digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The command of "ipc://localhost/<command>" or "http://ipc.localhost/<command>".
std::expected<std::string, std::string> command_from_uri(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected("invalid request address");
  std::string_view rest = uri.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  if (path_start == std::string_view::npos) return std::unexpected("missing command");
  std::string_view path = rest.substr(path_start + 1);
  path = path.substr(0, path.find_first_of("?#"));
  std::string command = percent_decode(path);
  if (command.empty()) return std::unexpected("missing command");
  return command;
}

}  // namespace

std::expected<IpcCall, std::string> parse_ipc_request(const webview::HttpRequest& request) {
  if (request.method != "POST") return std::unexpected("method not allowed: " + request.method);
  IpcCall call;
  auto command = command_from_uri(request.uri);
  if (!command) return std::unexpected(std::move(command.error()));
  call.command = std::move(*command);
  auto callback = parse_callback_id(request.headers.first(CALLBACK_HEADER), CALLBACK_HEADER);
  if (!callback) return std::unexpected(std::move(callback.error()));
  auto error = parse_callback_id(request.headers.first(ERROR_HEADER), ERROR_HEADER);
  if (!error) return std::unexpected(std::move(error.error()));
  call.callback = *callback;
  call.error = *error;
  call.invoke_key = std::string(request.headers.first(INVOKE_KEY_HEADER));
  call.origin = std::string(request.headers.first("Origin"));

  const std::string_view content_type = request.headers.first("Content-Type");
  if (content_type.starts_with("application/json")) {
    if (request.body.empty()) {
      call.body = nlohmann::json::object();
    } else {
      auto parsed = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
      if (parsed.is_discarded()) return std::unexpected("invalid JSON body");
      call.body = std::move(parsed);
    }
  } else {
    call.body = request.body;
  }
  return call;
}

std::expected<IpcCall, std::string> parse_page_message(std::string_view text,
                                                       std::string_view document_url) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected("page message is not a JSON object");
  }
  IpcCall call;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::unexpected("page message without a command");
  }
  call.command = cmd->get<std::string>();
  for (auto [name, target] : {std::pair{"callback", &call.callback}, {"error", &call.error}}) {
    auto id = message.find(name);
    if (id == message.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
      return std::unexpected(std::string("page message without a valid ") + name + " id");
    }
    *target = static_cast<std::uint32_t>(id->get<std::uint64_t>());
  }
  auto payload = message.find("payload");
  call.body = payload == message.end() ? nlohmann::json::object() : std::move(*payload);
  auto key = message.find("invokeKey");
  if (key != message.end() && key->is_string()) call.invoke_key = key->get<std::string>();
  call.origin = std::string(document_url);
  return call;
}

namespace {

void add_cors_headers(webview::HttpHeaders& headers) {
  headers.set("Access-Control-Allow-Origin", "*");
}

std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

webview::HttpResponse ipc_http_response(const InvokeResponse& response) {
  webview::HttpResponse http;
  http.status = response.ok ? 200 : 400;
  http.headers.set("Content-Type", "application/json");
  add_cors_headers(http.headers);
  http.body = to_bytes(json_for_script(response.value));
  return http;
}

webview::HttpResponse ipc_failure_response(std::uint16_t status, std::string_view text) {
  webview::HttpResponse http;
  http.status = status;
  http.headers.set("Content-Type", "text/plain");
  add_cors_headers(http.headers);
  http.body = to_bytes(text);
  return http;
}

webview::HttpResponse ipc_preflight_response() {
  webview::HttpResponse http;
  http.status = 204;
  add_cors_headers(http.headers);
  http.headers.set("Access-Control-Allow-Methods", "POST, OPTIONS");
  http.headers.set("Access-Control-Allow-Headers", "*");
  return http;
}

std::string ipc_answer_script(std::uint32_t callback, std::uint32_t error,
                              const InvokeResponse& response) {
  return callback_script(response.ok ? callback : error, response.value);
}

bool invoke_key_matches(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size() || expected.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace hostkit
