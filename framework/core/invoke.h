#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/strict_json.h"
#include "framework/core/app_handle.h"
#include "framework/core/authority.h"
#include "framework/core/invoke_args.h"

namespace hostkit {

// A page call's arguments: a JSON value (normally an object keyed by argument name) or a raw
// byte payload.
using InvokeBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The JSON text a page call came in, kept beside the parsed arguments for the few readers that
// must judge what parsing loses (a key given twice, the written form of a number): the
// arguments themselves, or a page message whose "payload" member holds them. The bytes are the
// message's own, shared rather than copied: a call may carry megabytes.
struct RawArguments {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  bool in_message_payload = false;

  std::string_view text() const {
    return bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
                 : std::string_view();
  }
};

// How a call ends: a JSON value that resolves the page's promise, or one that rejects it.
// Objects keep the order in which their keys were written, so records reach the page with
// their declared key order.
struct InvokeResponse {
  bool ok = true;
  nlohmann::ordered_json value;
};

// One-shot answer to the page. It may be moved to any thread; the answer travels back the
// way the call came. A second answer is ignored; one never given leaves the page waiting.
class InvokeResolver {
 public:
  using Delivery = std::move_only_function<void(InvokeResponse)>;
  InvokeResolver() = default;
  explicit InvokeResolver(Delivery delivery) : delivery_(std::move(delivery)) {}
  InvokeResolver(InvokeResolver&&) noexcept = default;
  InvokeResolver& operator=(InvokeResolver&&) noexcept = default;

  void resolve(nlohmann::ordered_json value) { respond({true, std::move(value)}); }
  void reject(std::string_view text) {
    respond({false, nlohmann::ordered_json(std::string(text))});
  }
  void reject_value(nlohmann::ordered_json value) { respond({false, std::move(value)}); }
  // Answers with the value or the error text of an expected.
  template <typename T>
  void respond_result(std::expected<T, std::string> result);
  void respond(InvokeResponse response);
  bool answered() const { return !delivery_; }

 private:
  Delivery delivery_;
};

// A page's channel: values sent on it reach the callback the page registered under its id.
class Channel {
 public:
  Channel(Window window, std::uint32_t id) : window_(std::move(window)), id_(id) {}
  std::uint32_t id() const { return id_; }
  const Window& window() const { return window_; }
  std::expected<void, std::string> send(const nlohmann::json& value) const;

 private:
  Window window_;
  std::uint32_t id_;
};

// One call of a command by a page, owned by whoever serves it.
class Invoke {
 public:
  Invoke(std::string command, InvokeBody body, Window window, InvokeResolver resolver,
         ResolvedAccess access = {}, RawArguments raw = {})
      : command_(std::move(command)),
        body_(std::move(body)),
        window_(std::move(window)),
        resolver_(std::move(resolver)),
        access_(access),
        raw_(std::move(raw)) {}

  // The command's name: the bare name of an application command, or the part after "|" of a
  // plugin command ("listen" for "plugin:event|listen").
  const std::string& command() const { return command_; }
  const InvokeBody& body() const { return body_; }
  const Window& calling_window() const { return window_; }
  const AppHandle& app() const { return window_.app_handle(); }
  InvokeResolver& resolver() { return resolver_; }
  const ResolvedAccess& access() const { return access_; }

  // --- inputs supplied by the framework -----------------------------------------------------
  // "window": the calling window with its web view.
  std::expected<Window, std::string> window_input() const { return window_; }
  // "app": the application handle.
  AppHandle app_input() const { return window_.app_handle(); }
  // "state": a managed state; a type never managed is a fatal error.
  template <typename T>
  T& state_input() const {
    return app().state<T>();
  }

  // --- inputs supplied by the page -----------------------------------------------------------
  // The argument under `key`, read by ArgReader<T>. Errors carry the framework's texts:
  // "invalid args `{key}` for command `{cmd}`: {cause}".
  template <typename T>
  std::expected<T, std::string> arg(std::string_view key) const {
    return arg_with<T>(key, [](const nlohmann::json& value) { return ArgReader<T>::read(value); });
  }
  // The same with a reader of the caller's: json -> std::expected<T, cause>.
  template <typename T, typename Reader>
  std::expected<T, std::string> arg_with(std::string_view key, Reader reader) const;
  // A channel reference ("__CHANNEL__:<id>") of the calling web view.
  std::expected<Channel, std::string> channel_arg(std::string_view key) const;
  // The same where the key may be missing or null: nothing then.
  std::expected<std::optional<Channel>, std::string> optional_channel_arg(
      std::string_view key) const;

  // The raw value under `key`, or the framework's error (missing key, bytes payload). A
  // present null counts as present.
  std::expected<const nlohmann::json*, std::string> lookup(std::string_view key,
                                                           bool optional) const;
  // The argument under `key` as the page wrote it (the last member of that name, as `lookup`
  // takes it): members in document order, repeated keys and number texts kept. Nothing when the
  // call came without JSON text (a call made in code) or has no such key.
  std::optional<base::JsonNode> raw_arg(std::string_view key) const;

 private:
  std::string command_;
  InvokeBody body_;
  Window window_;
  InvokeResolver resolver_;
  ResolvedAccess access_;
  RawArguments raw_;
  // The raw text read once, on the first raw_arg: a call's raw arguments may be a long text.
  mutable bool raw_read_ = false;
  mutable std::optional<base::JsonNode> raw_root_;
};

// "invalid args `{key}` for command `{command}`: {cause}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view cause);
// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);
// "Command {name} not found"
std::string command_not_found_text(std::string_view name);

template <typename T, typename Reader>
std::expected<T, std::string> Invoke::arg_with(std::string_view key, Reader reader) const {
  auto value = lookup(key, ArgReader<T>::optional);
  if (!value) return std::unexpected(std::move(value.error()));
  std::expected<T, std::string> result =
      *value == nullptr ? ArgReader<T>::absent() : reader(**value);
  if (!result) return std::unexpected(invalid_args_text(key, command_, result.error()));
  return result;
}

template <typename T>
void InvokeResolver::respond_result(std::expected<T, std::string> result) {
  if (!result) return reject(result.error());
  if constexpr (std::is_void_v<T>) {
    resolve(nullptr);
  } else {
    resolve(nlohmann::ordered_json(std::move(*result)));
  }
}

// The application's command handler: true when it serves the command (the call has been or
// will be answered), false to leave the answer to the framework ("Command {} not found").
using CommandHandler = std::function<bool(Invoke& invoke)>;

}  // namespace hostkit
