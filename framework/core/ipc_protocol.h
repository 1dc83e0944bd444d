#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/invoke.h"
#include "webview/http_message.h"

namespace hostkit {

// Header names of the command protocol's HTTP form.
inline constexpr std::string_view CALLBACK_HEADER = "Hostkit-Callback";
inline constexpr std::string_view ERROR_HEADER = "Hostkit-Error";
inline constexpr std::string_view INVOKE_KEY_HEADER = "Hostkit-Invoke-Key";

// One page call as it arrives, before the gate: the command key as sent, the arguments, the
// page's callback ids, the invocation key and the calling page's address.
struct IpcCall {
  std::string command;
  InvokeBody body;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string invoke_key;
  std::string origin;
  RawArguments raw;
};

// A request to the command protocol: POST "<ipc base>/<command>", JSON or raw body, callback
// ids and key in headers, the page's address in "Origin". Fails with a description for a
// request that is not a call.
std::expected<IpcCall, std::string> parse_ipc_request(const webview::HttpRequest& request);

// A page message: {"cmd", "callback", "error", "payload", "invokeKey"}; the document's address
// is the calling page's.
std::expected<IpcCall, std::string> parse_page_message(std::string_view text,
                                                       std::string_view document_url);
// The same for a message whose bytes the call then keeps as its raw arguments, without a copy.
std::expected<IpcCall, std::string> parse_page_message(
    std::shared_ptr<const std::vector<std::uint8_t>> message, std::string_view document_url);

// The two readings behind parse_page_message, apart so that checks can hold them against each
// other; neither sets the origin. The quick reader takes only the plain shape pages send and
// gives nothing for any other text; the general JSON reading decides every text and is the
// reference for what a message means.
std::optional<IpcCall> read_plain_page_message(std::string_view text);
std::expected<IpcCall, std::string> read_page_message(std::string_view text);

// The HTTP answer of a call: 200 with the JSON value, or 400 with the JSON rejection value.
webview::HttpResponse ipc_http_response(const InvokeResponse& response);
// An answer to a request that is not a call (or is not allowed to be one).
webview::HttpResponse ipc_failure_response(std::uint16_t status, std::string_view text);
// The answer to a CORS preflight request.
webview::HttpResponse ipc_preflight_response();

// The script that settles a page message's promise: its callback for a value, its error
// callback for a rejection.
std::string ipc_answer_script(std::uint32_t callback, std::uint32_t error,
                              const InvokeResponse& response);

// Compares invocation keys in time independent of where they differ.
bool invoke_key_matches(std::string_view expected, std::string_view given);

}  // namespace hostkit
