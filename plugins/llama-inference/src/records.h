#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/core/invoke_args.h"

namespace llama {

// One message of the conversation.
struct ChatMessage {
  std::string role;
  std::string content;

  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

// The settings of one generation; both fields are absent unless given.
struct GenerationParams {
  std::optional<float> temperature;
  std::optional<std::uint32_t> maxOutputTokens;

  friend bool operator==(const GenerationParams&, const GenerationParams&) = default;
};

// Readers of the records' JSON forms. Errors are the JSON reader's four kinds: "missing field
// `role`", "invalid type: integer `5`, expected a string", "invalid value: integer `-1`,
// expected u32", "invalid length 1, expected struct ChatMessage with 2 elements".
std::expected<ChatMessage, std::string> visit_chat_message_map(const nlohmann::json& object);
std::expected<ChatMessage, std::string> visit_chat_message_seq(const nlohmann::json& array);
std::expected<GenerationParams, std::string> visit_generation_params_map(
    const nlohmann::json& object);
std::expected<GenerationParams, std::string> visit_generation_params_seq(
    const nlohmann::json& array);

// An array goes to the array form, an object to the object form; any other value is of the
// wrong type ("struct ChatMessage", "struct GenerationParams").
std::expected<ChatMessage, std::string> read_chat_message(const nlohmann::json& value);
std::expected<GenerationParams, std::string> read_generation_params(const nlohmann::json& value);

}  // namespace llama

// Page arguments of these types are read with the rules above; a list of messages through the
// framework's sequence reader ("a sequence").
template <>
struct hostkit::ArgReader<llama::ChatMessage> : hostkit::RequiredArg<llama::ChatMessage> {
  static std::expected<llama::ChatMessage, std::string> read(const nlohmann::json& value) {
    return llama::read_chat_message(value);
  }
};

template <>
struct hostkit::ArgReader<llama::GenerationParams> : hostkit::RequiredArg<llama::GenerationParams> {
  static std::expected<llama::GenerationParams, std::string> read(const nlohmann::json& value) {
    return llama::read_generation_params(value);
  }
};
