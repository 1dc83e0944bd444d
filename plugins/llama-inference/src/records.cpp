/*
 * Reads chat messages and generation parameters from JSON, with errors that say what was found and
 * what was expected. A value in the general JSON type is first turned into a JsonNode, whose
 * numbers keep their written text; the integer checks and error texts depend on that. Each record
 * is then read by key from an object or by position from an array, and both routes share the same
 * field readers. The first error stops the reading and is passed up unchanged, so no partly filled
 * record is returned.
 */
#include "plugins/llama-inference/src/records.h"

#include <fmt/format.h>

#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>

namespace llama {

namespace {

using base::JsonNode;
using Kind = JsonNode::Kind;

constexpr std::string_view CHAT_MESSAGE = "struct ChatMessage";
constexpr std::string_view CHAT_MESSAGE_SEQ = "struct ChatMessage with 2 elements";
constexpr std::string_view GENERATION_PARAMS = "struct GenerationParams";
constexpr std::string_view GENERATION_PARAMS_SEQ = "struct GenerationParams with 2 elements";
// Fills the "expected" slot when an array is too long: three items give "invalid length 3,
// expected fewer elements in array".
constexpr std::string_view FEWER_ELEMENTS = "fewer elements in array";

// A number with neither fraction nor exponent is an integer; with a minus sign (even "-0") a
// negative one.
bool is_integer_text(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

bool is_negative_text(std::string_view number) {
  return number.starts_with('-');
}

double number_value(std::string_view number) {
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports overflow and underflow with the same code and leaves the value unchanged,
  // so the result is chosen by hand: "-1e400" gives negative infinity, "1e-400" gives 0.0.
  if (error == std::errc::result_out_of_range) {
    // Past the range of a double: an infinity of the number's sign (or zero for a tiny one).
    const bool tiny =
        number.find("e-") != std::string_view::npos || number.find("E-") != std::string_view::npos;
    if (tiny) return is_negative_text(number) ? -0.0 : 0.0;
    return is_negative_text(number) ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
  }
  (void)end;
  return value;
}

// What a value is, in the reader's words, as the framework words it: "integer `5`" (the text as
// written), "floating point `1000.0`", "string \"x\"", "map", "sequence".
std::string describe(const JsonNode& node) {
  switch (node.kind) {
    case Kind::null:
      return hostkit::describe_json_value(nlohmann::json());
    case Kind::boolean:
      return hostkit::describe_json_value(nlohmann::json(node.boolean));
    case Kind::number:
      // Quotes the text itself, so an integer too long for 64 bits still appears with all its
      // digits, and "-0" keeps its sign.
      if (is_integer_text(node.text)) return fmt::format("integer `{}`", node.text);
      return hostkit::describe_json_value(nlohmann::json(number_value(node.text)));
    case Kind::string:
      return hostkit::describe_json_value(nlohmann::json(node.text));
    case Kind::array:
      return "sequence";
    case Kind::object:
      break;
  }
  return "map";
}

std::unexpected<std::string> missing_field(std::string_view key) {
  return std::unexpected(fmt::format("missing field `{}`", key));
}

std::unexpected<std::string> duplicate_field(std::string_view key) {
  return std::unexpected(fmt::format("duplicate field `{}`", key));
}

std::unexpected<std::string> invalid_type(const JsonNode& value, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

std::unexpected<std::string> invalid_value(const JsonNode& value, std::string_view expected) {
  return std::unexpected(fmt::format("invalid value: {}, expected {}", describe(value), expected));
}

std::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected) {
  return std::unexpected(fmt::format("invalid length {}, expected {}", length, expected));
}

// Null is refused like any other non-string, while an empty string is accepted. The text is
// copied, so the record does not depend on the node's lifetime.
std::expected<std::string, std::string> read_text(const JsonNode& value) {
  if (value.kind != Kind::string) return invalid_type(value, "a string");
  return value.text;
}

// null: absent. Any number, rounded to the nearest 32-bit float (infinity past its range);
// integers within 64 bits are converted directly.
std::expected<std::optional<float>, std::string> read_temperature(const JsonNode& value) {
  if (value.kind == Kind::null) return std::optional<float>();
  if (value.kind != Kind::number) return invalid_type(value, "f32");
  const std::string_view text = value.text;
  // Converting a 64-bit integer straight to float rounds once; going through double could round
  // twice for values above 2^53. Integers that do not fit in 64 bits fail both reads and fall
  // through to the double conversion at the end.
  if (is_integer_text(text)) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (is_negative_text(text)) {
      std::int64_t number = 0;
      if (std::from_chars(first, last, number).ec == std::errc()) {
        return std::optional<float>(static_cast<float>(number));
      }
    } else {
      std::uint64_t number = 0;
      if (std::from_chars(first, last, number).ec == std::errc()) {
        return std::optional<float>(static_cast<float>(number));
      }
    }
  }
  return std::optional<float>(static_cast<float>(number_value(text)));
}

// null: absent. Integers 0..4294967295; any negative integer ("-0" included) or a larger one,
// however many digits it has, is an invalid value; a number with a fraction or exponent is of
// the wrong type.
std::expected<std::optional<std::uint32_t>, std::string> read_max_output_tokens(
    const JsonNode& value) {
  if (value.kind == Kind::null) return std::optional<std::uint32_t>();
  // The written form decides, not the value: "256" is accepted, but "256.0" and "1e3" are refused
  // as the wrong type although they are whole numbers.
  if (value.kind != Kind::number || !is_integer_text(value.text)) {
    return invalid_type(value, "u32");
  }
  if (is_negative_text(value.text)) return invalid_value(value, "u32");
  std::uint32_t number = 0;
  const auto [end, error] =
      std::from_chars(value.text.data(), value.text.data() + value.text.size(), number);
  // 4294967295 is the last value to pass; 4294967296 gives "invalid value: integer `4294967296`,
  // expected u32".
  if (error != std::errc() || end != value.text.data() + value.text.size()) {
    return invalid_value(value, "u32");
  }
  return std::optional<std::uint32_t>(number);
}

// Serialises the value and parses it again, so both input types go through the same readers. The
// replace handler substitutes invalid UTF-8 in strings, where the default handler would throw. A
// non-finite number is written as null and so reads as absent where null is allowed.
std::expected<JsonNode, std::string> node_of(const nlohmann::json& value) {
  auto node =
      base::parse_strict_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!node) return std::unexpected("invalid JSON: " + node.error());
  return node;
}

}  // namespace

std::expected<ChatMessage, std::string> visit_chat_message_map(const JsonNode& object) {
  std::optional<std::string> role;
  std::optional<std::string> content;
  for (const base::JsonMember& member : object.members) {
    // Unknown keys are skipped without looking at their values, so extra members do no harm.
    if (member.key != "role" && member.key != "content") continue;
    std::optional<std::string>& field = member.key == "role" ? role : content;
    // A filled optional doubles as the mark that the key was met, which works because null is
    // never stored. The test comes before the value is read, so a repeated key is reported as a
    // duplicate even if its second value has the wrong type.
    if (field) return duplicate_field(member.key);
    auto text = read_text(member.value);
    if (!text) return std::unexpected(std::move(text.error()));
    field = std::move(*text);
  }
  if (!role) return missing_field("role");
  if (!content) return missing_field("content");
  return ChatMessage{std::move(*role), std::move(*content)};
}

// Takes the role, then the content. Items are read before the length is judged, so [5] fails on
// the type of its first item, while ["user"] fails with length 1.
std::expected<ChatMessage, std::string> visit_chat_message_seq(const JsonNode& array) {
  const auto& items = array.items;
  if (items.empty()) return invalid_length(0, CHAT_MESSAGE_SEQ);
  auto role = read_text(items[0]);
  if (!role) return std::unexpected(std::move(role.error()));
  if (items.size() == 1) return invalid_length(1, CHAT_MESSAGE_SEQ);
  auto content = read_text(items[1]);
  if (!content) return std::unexpected(std::move(content.error()));
  if (items.size() > 2) return invalid_length(items.size(), FEWER_ELEMENTS);
  return ChatMessage{std::move(*role), std::move(*content)};
}

std::expected<GenerationParams, std::string> visit_generation_params_map(const JsonNode& object) {
  GenerationParams params;
  // Null is allowed here and leaves the field empty, so the fields cannot show whether a key was
  // met. Separate flags make a second "temperature" a duplicate even when the first was null. A
  // key that never appears is no error.
  bool seen_tokens = false;
  bool seen_temperature = false;
  for (const base::JsonMember& member : object.members) {
    if (member.key == "maxOutputTokens") {
      if (std::exchange(seen_tokens, true)) return duplicate_field(member.key);
      auto tokens = read_max_output_tokens(member.value);
      if (!tokens) return std::unexpected(std::move(tokens.error()));
      params.maxOutputTokens = *tokens;
    } else if (member.key == "temperature") {
      if (std::exchange(seen_temperature, true)) return duplicate_field(member.key);
      auto temperature = read_temperature(member.value);
      if (!temperature) return std::unexpected(std::move(temperature.error()));
      params.temperature = *temperature;
    }
  }
  return params;
}

// The temperature comes first and the token limit second, an order callers must keep. Both
// positions are required, unlike the keys of the object form: [null, 256] leaves the temperature
// absent, but [0.7] fails with length 1.
std::expected<GenerationParams, std::string> visit_generation_params_seq(const JsonNode& array) {
  const auto& items = array.items;
  if (items.empty()) return invalid_length(0, GENERATION_PARAMS_SEQ);
  GenerationParams params;
  auto temperature = read_temperature(items[0]);
  if (!temperature) return std::unexpected(std::move(temperature.error()));
  params.temperature = *temperature;
  if (items.size() == 1) return invalid_length(1, GENERATION_PARAMS_SEQ);
  auto tokens = read_max_output_tokens(items[1]);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  params.maxOutputTokens = *tokens;
  if (items.size() > 2) return invalid_length(items.size(), FEWER_ELEMENTS);
  return params;
}

// Chooses the positional or the keyed reader by the node's kind. Anything else is a type error,
// such as "invalid type: integer `5`, expected struct ChatMessage".
std::expected<ChatMessage, std::string> read_chat_message(const JsonNode& value) {
  if (value.kind == Kind::array) return visit_chat_message_seq(value);
  if (value.kind == Kind::object) return visit_chat_message_map(value);
  return invalid_type(value, CHAT_MESSAGE);
}

std::expected<GenerationParams, std::string> read_generation_params(const JsonNode& value) {
  if (value.kind == Kind::array) return visit_generation_params_seq(value);
  if (value.kind == Kind::object) return visit_generation_params_map(value);
  return invalid_type(value, GENERATION_PARAMS);
}

// Keeps the order of the input, and an empty array gives an empty list. One bad message discards
// those already read, and the error does not tell its position.
std::expected<std::vector<ChatMessage>, std::string> read_chat_messages(const JsonNode& value) {
  if (value.kind != Kind::array) return invalid_type(value, "a sequence");
  std::vector<ChatMessage> messages;
  messages.reserve(value.items.size());
  for (const JsonNode& item : value.items) {
    auto message = read_chat_message(item);
    if (!message) return std::unexpected(std::move(message.error()));
    messages.push_back(std::move(*message));
  }
  return messages;
}

std::expected<ChatMessage, std::string> read_chat_message(const nlohmann::json& value) {
  auto node = node_of(value);
  if (!node) return std::unexpected(std::move(node.error()));
  // The node is a JsonNode, so this selects the overload above and does not call itself. The node
  // may die on return because the record owns its strings.
  return read_chat_message(*node);
}

std::expected<GenerationParams, std::string> read_generation_params(const nlohmann::json& value) {
  auto node = node_of(value);
  if (!node) return std::unexpected(std::move(node.error()));
  return read_generation_params(*node);
}

}  // namespace llama
