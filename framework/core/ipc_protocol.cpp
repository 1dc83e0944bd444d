/*
 * Turns what a page sends into an `IpcCall` and an answer into what the page receives. An HTTP
 * request carries the command in its address, the callback ids in headers and the arguments in its
 * body, and is answered by an HTTP response. A page message carries all of these in one JSON
 * object and can be answered by a script that runs one of its two callbacks. Messages first go to
 * a strict single-pass reader, and whatever it declines goes to the full parser. The invoke key is
 * only copied into the call here; comparing it through `invoke_key_matches` is a separate step.
 */
#include "framework/core/ipc_protocol.h"

#include <charconv>
#include <optional>

#include "framework/core/callback_script.h"
#include "framework/core/plain_json.h"
#include "framework/url/percent_encoding.h"

namespace hostkit {

namespace {

std::expected<std::uint32_t, std::string> parse_callback_id(std::string_view text,
                                                            std::string_view what) {
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // `from_chars` takes no sign or leading space for an unsigned number, stops at the first
  // non-digit and reports overflow. So "12" gives 12, while "", "+12", "12x" and "4294967296" are
  // all refused with the same text.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected("missing or invalid " + std::string(what) + " header");
  }
  return id;
}

// One JSON text, or a discarded value. The quick reader takes the usual texts; the general
// parser decides the rest. The general parser takes a NUL byte for the end of its input, so
// "{}" + NUL + "x" would read as {}; JSON has no raw NUL anywhere, so a text holding one is
// refused whole (the quick reader never takes one).
nlohmann::json parse_json_text(std::string_view text) {
  if (auto quick = read_plain_json(text)) return std::move(*quick);
  if (text.find('\0') != std::string_view::npos) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return nlohmann::json::parse(text, nullptr, false);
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
  std::string command = url::percent_decode(path);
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
  // A prefix test, so "application/json; charset=utf-8" counts as JSON as well. Any other type, or
  // none, passes the body on as raw bytes, which the keyed argument readers then refuse.
  if (content_type.starts_with("application/json")) {
    if (request.body.empty()) {
      call.body = nlohmann::json::object();
    } else {
      auto parsed = parse_json_text(std::string_view(
          reinterpret_cast<const char*>(request.body.data()), request.body.size()));
      if (parsed.is_discarded()) return std::unexpected("invalid JSON body");
      call.body = std::move(parsed);
      // The request is const, so its bytes are copied here. `in_message_payload` stays false
      // because the whole body is the arguments. An empty body sets no raw text, and `raw_arg`
      // then finds nothing.
      call.raw.bytes = std::make_shared<const std::vector<std::uint8_t>>(request.body);
    }
  } else {
    call.body = request.body;
  }
  return call;
}

namespace {

// A reader for the plain shape pages send: one object whose keys are the five known names,
// each at most once, with escape-free printable ASCII texts and callback ids written as plain
// digits. The payload is read in place by the quick JSON reader, in the same pass. Anything
// else (escapes, other keys, other number forms, bad structure, a payload the quick reader
// does not take) returns nothing and the message goes through the full parser, which decides
// what it means; so both ways agree on every message.
class PlainMessageReader {
 public:
  explicit PlainMessageReader(std::string_view text) : text_(text) {}

  std::optional<IpcCall> read() {
    IpcCall call;
    bool seen[5] = {};
    skip_space();
    if (!take('{')) return std::nullopt;
    skip_space();
    if (take('}')) return std::nullopt;  // no command: the full parser words the refusal
    for (;;) {
      auto key = plain_string();
      if (!key) return std::nullopt;
      skip_space();
      if (!take(':')) return std::nullopt;
      skip_space();
      const int field = field_of(*key);
      // A repeated key is left to the full parser, which settles which of the two counts.
      if (field < 0 || seen[field]) return std::nullopt;
      seen[field] = true;
      if (!read_field(field, call)) return std::nullopt;
      skip_space();
      if (take('}')) break;
      if (!take(',')) return std::nullopt;
      skip_space();
    }
    skip_space();
    // Text after the closing brace, a missing command or callback id, or an empty command gives
    // the message up, so that `read_page_message` words any refusal.
    if (at_ != text_.size() || !seen[0] || !seen[1] || !seen[2] || call.command.empty()) {
      return std::nullopt;
    }
    // A missing payload means no arguments, the same result as in `read_page_message`.
    if (!seen[3]) call.body = nlohmann::json::object();
    return call;
  }

 private:
  static int field_of(std::string_view key) {
    constexpr std::string_view names[] = {"cmd", "callback", "error", "payload", "invokeKey"};
    for (int i = 0; i < 5; ++i) {
      if (key == names[i]) return i;
    }
    return -1;
  }

  bool read_field(int field, IpcCall& call) {
    switch (field) {
      case 0: {
        auto text = plain_string();
        if (!text) return false;
        call.command.assign(*text);
        return true;
      }
      case 1:
        return plain_id(call.callback);
      case 2:
        return plain_id(call.error);
      case 3: {
        // Reads from the shared cursor `at_`, and the loop in `read` goes on from where this
        // leaves it, at the comma or brace after the payload.
        auto payload = read_plain_json_value(text_, at_);
        if (!payload) return false;
        call.body = std::move(*payload);
        return true;
      }
      default: {
        auto text = plain_string();
        if (!text) return false;
        call.invoke_key.assign(*text);
        return true;
      }
    }
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // A string of printable ASCII without escapes.
  std::optional<std::string_view> plain_string() {
    if (!take('"')) return std::nullopt;
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // The length is taken from the old `at_`, and the increment then steps over the closing
      // quote.
      if (c == '"') return text_.substr(start, at_++ - start);
      // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
      // it is unsigned, they fail the second. Either way non-ASCII text goes to the full parser.
      if (c == '\\' || c < 0x20 || c > 0x7e) return std::nullopt;
      ++at_;
    }
    return std::nullopt;
  }
  // Digits without a leading zero, at most 2^32 - 1.
  bool plain_id(std::uint32_t& id) {
    const std::size_t start = at_;
    std::uint64_t value = 0;
    // Stopping after 11 digits keeps `value` far below the 64-bit limit, and is still enough to
    // see that a number is too large: 4294967295 has 10 digits. A longer run is refused by the
    // range check or the leading-zero check.
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && at_ - start < 11) {
      value = value * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
      ++at_;
    }
    const std::size_t digits = at_ - start;
    if (digits == 0 || (digits > 1 && text_[start] == '0') || value > UINT32_MAX) return false;
    // The number must really end here. In "12.5" or "1e3" the digits stop early, and accepting
    // them would give a wrong id, so such forms go to the full parser.
    if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ' ' &&
        text_[at_] != '\t' && text_[at_] != '\n' && text_[at_] != '\r') {
      return false;
    }
    id = static_cast<std::uint32_t>(value);
    return true;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<IpcCall> read_plain_page_message(std::string_view text) {
  return PlainMessageReader(text).read();
}

std::expected<IpcCall, std::string> read_page_message(std::string_view text) {
  auto message = parse_json_text(text);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected("page message is not a JSON object");
  }
  IpcCall call;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::unexpected("page message without a command");
  }
  // Texts and payload are moved out of `message`, which is local and not read again for those
  // members.
  call.command = std::move(cmd->get_ref<std::string&>());
  for (auto [name, target] : {std::pair{"callback", &call.callback}, {"error", &call.error}}) {
    auto id = message.find(name);
    // Negative numbers and floats such as 1.0 are not stored as unsigned, so they fail here. The
    // range test precedes the narrowing, as 4294967296 would otherwise become id 0.
    if (id == message.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
      return std::unexpected(std::string("page message without a valid ") + name + " id");
    }
    *target = static_cast<std::uint32_t>(id->get<std::uint64_t>());
  }
  auto payload = message.find("payload");
  // A payload given as null stays null; only a missing one becomes an empty object.
  call.body = payload == message.end() ? nlohmann::json::object() : std::move(*payload);
  auto key = message.find("invokeKey");
  // A missing key, or one that is not a string, is not an error: `invoke_key` stays empty, and
  // `invoke_key_matches` never accepts an empty text.
  if (key != message.end() && key->is_string()) {
    call.invoke_key = std::move(key->get_ref<std::string&>());
  }
  return call;
}

std::expected<IpcCall, std::string> parse_page_message(
    std::shared_ptr<const std::vector<std::uint8_t>> message, std::string_view document_url) {
  const std::string_view text(reinterpret_cast<const char*>(message->data()), message->size());
  auto call = read_plain_page_message(text);
  std::expected<IpcCall, std::string> read =
      call ? std::expected<IpcCall, std::string>(std::move(*call)) : read_page_message(text);
  if (read) {
    // The origin comes from the caller's document address; nothing inside the message can set it.
    read->origin.assign(document_url);
    // `text` views the bytes that `message` owns, so the pointer is handed over only after both
    // readers are done. The flag tells `raw_arg` to look inside "payload".
    read->raw = RawArguments{std::move(message), true};
  }
  return read;
}

std::expected<IpcCall, std::string> parse_page_message(std::string_view text,
                                                       std::string_view document_url) {
  return parse_page_message(
      std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), document_url);
}

namespace {

void add_cors_headers(webview::HttpHeaders& headers) {
  // Browsers withhold a cross-origin response from the page's script unless it carries this
  // header, so failures get it too; otherwise the page could not read their text.
  headers.set("Access-Control-Allow-Origin", "*");
}

std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

webview::HttpResponse ipc_http_response(const InvokeResponse& response) {
  webview::HttpResponse http;
  // The status alone separates resolve from reject; both carry their value as JSON.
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
  // Callback ids travel in custom headers, which a browser must see allowed here before it sends a
  // cross-origin POST.
  http.headers.set("Access-Control-Allow-Headers", "*");
  return http;
}

std::string ipc_answer_script(std::uint32_t callback, std::uint32_t error,
                              const InvokeResponse& response) {
  // The page registers two callbacks for a call, and only the one that fits the outcome is run.
  return callback_script(response.ok ? callback : error, response.value);
}

bool invoke_key_matches(std::string_view expected, std::string_view given) {
  // An empty expected key matches nothing, not even another empty one. Equal lengths also keep the
  // index below within both texts.
  if (expected.size() != given.size() || expected.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Differences are gathered over the whole length instead of returning at the first one, so the
    // time taken does not show how many leading characters agree.
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace hostkit
