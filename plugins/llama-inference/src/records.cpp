#include "plugins/llama-inference/src/records.h"

#include <fmt/format.h>

#include <cstddef>
#include <limits>
#include <string_view>

namespace llama {

namespace {

using nlohmann::json;

constexpr std::string_view CHAT_MESSAGE = "struct ChatMessage";
constexpr std::string_view CHAT_MESSAGE_SEQ = "struct ChatMessage with 2 elements";
constexpr std::string_view GENERATION_PARAMS = "struct GenerationParams";
constexpr std::string_view GENERATION_PARAMS_SEQ = "struct GenerationParams with 2 elements";
constexpr std::string_view FEWER_ELEMENTS = "fewer elements in array";

std::unexpected<std::string> missing_field(std::string_view key) {
  return std::unexpected(fmt::format("missing field `{}`", key));
}

std::unexpected<std::string> invalid_type(const json& value, std::string_view expected) {
  return std::unexpected(hostkit::invalid_type_text(value, expected));
}

std::unexpected<std::string> invalid_value(const json& value, std::string_view expected) {
  return std::unexpected(hostkit::invalid_value_text(value, expected));
}

std::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected) {
  return std::unexpected(fmt::format("invalid length {}, expected {}", length, expected));
}

std::expected<std::string, std::string> read_text(const json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

// null: absent. Any number, rounded to the nearest 32-bit float (infinity past its range).
std::expected<std::optional<float>, std::string> read_temperature(const json& value) {
  if (value.is_null()) return std::optional<float>();
  if (value.is_number_unsigned()) {
    return std::optional<float>(static_cast<float>(value.get<std::uint64_t>()));
  }
  if (value.is_number_integer()) {
    return std::optional<float>(static_cast<float>(value.get<std::int64_t>()));
  }
  if (value.is_number_float()) {
    return std::optional<float>(static_cast<float>(value.get<double>()));
  }
  return invalid_type(value, "f32");
}

// null: absent. Integers 0..4294967295; a negative or larger integer is an invalid value, a
// number with a fraction or exponent is of the wrong type.
std::expected<std::optional<std::uint32_t>, std::string> read_max_output_tokens(const json& value) {
  if (value.is_null()) return std::optional<std::uint32_t>();
  if (!value.is_number_integer()) return invalid_type(value, "u32");
  // A signed value that is not below zero ("-0", or a value built in code) is in range too.
  const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  if (negative || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return invalid_value(value, "u32");
  }
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
}

}  // namespace

std::expected<ChatMessage, std::string> visit_chat_message_map(const json& object) {
  // Keys are visited in ascending byte order, so "content" is read before "role".
  std::optional<std::string> role;
  std::optional<std::string> content;
  for (const auto& [key, value] : object.items()) {
    if (key == "content" || key == "role") {
      auto text = read_text(value);
      if (!text) return std::unexpected(std::move(text.error()));
      (key == "role" ? role : content) = std::move(*text);
    }
  }
  if (!role) return missing_field("role");
  if (!content) return missing_field("content");
  return ChatMessage{std::move(*role), std::move(*content)};
}

std::expected<ChatMessage, std::string> visit_chat_message_seq(const json& array) {
  if (array.empty()) return invalid_length(0, CHAT_MESSAGE_SEQ);
  auto role = read_text(array[0]);
  if (!role) return std::unexpected(std::move(role.error()));
  if (array.size() == 1) return invalid_length(1, CHAT_MESSAGE_SEQ);
  auto content = read_text(array[1]);
  if (!content) return std::unexpected(std::move(content.error()));
  if (array.size() > 2) return invalid_length(array.size(), FEWER_ELEMENTS);
  return ChatMessage{std::move(*role), std::move(*content)};
}

std::expected<GenerationParams, std::string> visit_generation_params_map(const json& object) {
  GenerationParams params;
  // Ascending byte order: "maxOutputTokens" before "temperature".
  for (const auto& [key, value] : object.items()) {
    if (key == "maxOutputTokens") {
      auto tokens = read_max_output_tokens(value);
      if (!tokens) return std::unexpected(std::move(tokens.error()));
      params.maxOutputTokens = *tokens;
    } else if (key == "temperature") {
      auto temperature = read_temperature(value);
      if (!temperature) return std::unexpected(std::move(temperature.error()));
      params.temperature = *temperature;
    }
  }
  return params;
}

std::expected<GenerationParams, std::string> visit_generation_params_seq(const json& array) {
  if (array.empty()) return invalid_length(0, GENERATION_PARAMS_SEQ);
  GenerationParams params;
  auto temperature = read_temperature(array[0]);
  if (!temperature) return std::unexpected(std::move(temperature.error()));
  params.temperature = *temperature;
  if (array.size() == 1) return invalid_length(1, GENERATION_PARAMS_SEQ);
  auto tokens = read_max_output_tokens(array[1]);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  params.maxOutputTokens = *tokens;
  if (array.size() > 2) return invalid_length(array.size(), FEWER_ELEMENTS);
  return params;
}

std::expected<ChatMessage, std::string> read_chat_message(const json& value) {
  if (value.is_array()) return visit_chat_message_seq(value);
  if (value.is_object()) return visit_chat_message_map(value);
  return invalid_type(value, CHAT_MESSAGE);
}

std::expected<GenerationParams, std::string> read_generation_params(const json& value) {
  if (value.is_array()) return visit_generation_params_seq(value);
  if (value.is_object()) return visit_generation_params_map(value);
  return invalid_type(value, GENERATION_PARAMS);
}

}  // namespace llama
