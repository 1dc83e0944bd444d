#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/strict_json.h"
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

// Readers of the records' JSON forms, on the JSON as the page wrote it: object members in
// document order, a key given twice and the text of each number kept. Errors are the JSON
// reader's kinds: "missing field `role`", "duplicate field `role`", "invalid type: integer
// `5`, expected a string", "invalid value: integer `-1`, expected u32", "invalid length 1,
// expected struct ChatMessage with 2 elements". An object's first bad member in document
// order decides the error.
std::expected<ChatMessage, std::string> visit_chat_message_map(const base::JsonNode& object);
std::expected<ChatMessage, std::string> visit_chat_message_seq(const base::JsonNode& array);
std::expected<GenerationParams, std::string> visit_generation_params_map(
    const base::JsonNode& object);
std::expected<GenerationParams, std::string> visit_generation_params_seq(
    const base::JsonNode& array);

// An array goes to the array form, an object to the object form; any other value is of the
// wrong type ("struct ChatMessage", "struct GenerationParams"; a list: "a sequence").
std::expected<ChatMessage, std::string> read_chat_message(const base::JsonNode& value);
std::expected<GenerationParams, std::string> read_generation_params(const base::JsonNode& value);
std::expected<std::vector<ChatMessage>, std::string> read_chat_messages(
    const base::JsonNode& value);

// The same for a value the framework has already parsed (a call made in code): read through
// its JSON text, so only what that value still holds can be judged.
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
