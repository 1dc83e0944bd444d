/*
 * Carries a page's call from its arguments to its answer. The argument readers go through
 * `lookup`, which finds a key in the parsed body, while `raw_arg` goes back to the JSON text for
 * what parsing loses. The text helpers at the top build the error wording that these readers
 * share. `InvokeResolver::respond` delivers the single answer, and a `Channel` can send further
 * values by running a callback script in the window.
 */
#include "framework/core/invoke.h"

#include <fmt/format.h>

#include <charconv>

#include "framework/core/callback_script.h"

namespace hostkit {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view cause) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::string:
      return fmt::format("string {}", json_for_script(value));
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      // Reached for the library's binary and discarded kinds, which no case above names.
      return "byte array";
  }
}

std::string invalid_type_text(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

std::string invalid_value_text(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_json_value(value), expected);
}

std::string integer_type_name(bool is_signed, std::size_t bytes) {
  return fmt::format("{}{}", is_signed ? 'i' : 'u', bytes * 8);
}

void InvokeResolver::respond(InvokeResponse response) {
  if (!delivery_) return;
  // The delivery is taken out and the member cleared before the call, so a second answer made from
  // inside the delivery finds nothing to run. The explicit null is needed because a moved-from
  // function need not be empty, and `answered` relies on that.
  Delivery delivery = std::move(delivery_);
  delivery_ = nullptr;
  delivery(std::move(response));
}

std::expected<const nlohmann::json*, std::string> Invoke::lookup(std::string_view key,
                                                                 bool optional) const {
  const auto* object = std::get_if<nlohmann::json>(&body_);
  // A bytes payload has no keys, so it is an error even for an optional argument.
  if (object == nullptr) {
    return std::unexpected(invalid_args_text(
        key, command_,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command_, key)));
  }
  if (object->is_object()) {
    auto found = object->find(key);
    // The pointer leads into `body_`, so it is valid only while this call and its body stay in
    // place.
    if (found != object->end()) return &*found;
  }
  // A body that is JSON but not an object, such as an array, also ends here and counts as lacking
  // the key. Null means absent, whereas a JSON null that is present gives a real pointer.
  if (optional) return nullptr;
  return std::unexpected(invalid_args_text(key, command_, missing_key_text(command_, key)));
}

namespace {

// The last member named `key` of an object; nothing for any other value.
const base::JsonNode* last_member(const base::JsonNode& node, std::string_view key) {
  const base::JsonNode* found = nullptr;
  if (node.kind != base::JsonNode::Kind::object) return nullptr;
  // The loop runs to the end on purpose: in {"a":1,"a":2} the later member wins, giving 2.
  for (const base::JsonMember& member : node.members) {
    if (member.key == key) found = &member.value;
  }
  return found;
}

}  // namespace

std::optional<base::JsonNode> Invoke::raw_arg(std::string_view key) const {
  if (!raw_.bytes) return std::nullopt;
  if (!raw_read_) {
    // Set before parsing, so a text the strict parser refuses is not parsed again on the next
    // call.
    raw_read_ = true;
    if (auto root = base::parse_strict_json(raw_.text())) raw_root_ = std::move(*root);
  }
  if (!raw_root_) return std::nullopt;
  const base::JsonNode* arguments = &*raw_root_;
  // For a page message the root also holds the command and callback ids, so the search first steps
  // into "payload". For an HTTP call the root is already the arguments.
  if (raw_.in_message_payload) arguments = last_member(*raw_root_, "payload");
  if (arguments == nullptr) return std::nullopt;
  const base::JsonNode* value = last_member(*arguments, key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

namespace {

constexpr std::string_view CHANNEL_PREFIX = "__CHANNEL__:";

std::expected<std::uint32_t, std::string> read_channel_id(const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with(CHANNEL_PREFIX)) {
      std::uint32_t id = 0;
      const char* first = text.data() + CHANNEL_PREFIX.size();
      const char* last = text.data() + text.size();
      auto [end, error] = std::from_chars(first, last, id);
      // The digits must fill the rest of the text: "__CHANNEL__:7" gives 7, while "__CHANNEL__:",
      // "__CHANNEL__:7x" and an id above 32 bits are refused.
      if (error == std::errc() && end == last && first != last) return id;
    }
  }
  return std::unexpected(invalid_type_text(value, "a channel reference"));
}

}  // namespace

std::expected<Channel, std::string> Invoke::channel_arg(std::string_view key) const {
  // The type argument supplies only the rule that the key is required; `read_channel_id` does the
  // reading, so a bare number 7 is refused.
  auto id = arg_with<std::uint32_t>(key, read_channel_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return Channel(window_, *id);
}

std::expected<std::optional<Channel>, std::string> Invoke::optional_channel_arg(
    std::string_view key) const {
  auto given = lookup(key, true);
  if (!given) return std::unexpected(given.error());
  // Only a missing key or null means no channel. A malformed reference goes on to `channel_arg`
  // and comes back as an error.
  if (*given == nullptr || (*given)->is_null()) return std::optional<Channel>();
  auto channel = channel_arg(key);
  if (!channel) return std::unexpected(std::move(channel.error()));
  return std::optional<Channel>(std::move(*channel));
}

std::expected<void, std::string> Channel::send(const nlohmann::json& value) const {
  return window_.eval(callback_script(id_, value));
}

}  // namespace hostkit
