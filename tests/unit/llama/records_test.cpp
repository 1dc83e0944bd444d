#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugins/llama-inference/src/records.h"

namespace llama {
namespace {

using nlohmann::json;

// Reads as the framework does for a page argument.
template <typename T>
std::expected<T, std::string> read_arg(const std::string& text) {
  return hostkit::ArgReader<T>::read(json::parse(text));
}

struct ErrorCase {
  const char* json_text;
  const char* error;
};

TEST(ChatMessageReading, ObjectAndArrayFormsAgree) {
  const ChatMessage expected{"user", "hi"};
  EXPECT_EQ(read_arg<ChatMessage>(R"({"role":"user","content":"hi"})").value(), expected);
  EXPECT_EQ(read_arg<ChatMessage>(R"(["user","hi"])").value(), expected);
  // Other keys of any kind are ignored, "Role" included; a repeated key counts with its
  // later value; empty texts are fine.
  EXPECT_EQ(
      read_arg<ChatMessage>(R"({"Role":1,"x":[null],"role":"a","role":"user","content":"hi"})")
          .value(),
      expected);
  EXPECT_EQ(read_arg<ChatMessage>(R"({"role":"","content":""})").value(), (ChatMessage{"", ""}));
}

TEST(ChatMessageReading, Errors) {
  const ErrorCase cases[] = {
      {R"({})", "missing field `role`"},
      {R"({"content":"c"})", "missing field `role`"},
      {R"({"role":"r"})", "missing field `content`"},
      {R"({"role":1,"content":2})", "invalid type: integer `2`, expected a string"},
      {R"({"role":null,"content":"c"})", "invalid type: null, expected a string"},
      {R"([])", "invalid length 0, expected struct ChatMessage with 2 elements"},
      {R"(["r"])", "invalid length 1, expected struct ChatMessage with 2 elements"},
      {R"(["r","c","x"])", "invalid length 3, expected fewer elements in array"},
      {R"([1])", "invalid type: integer `1`, expected a string"},
      {R"(["r",false])", "invalid type: boolean `false`, expected a string"},
      {R"("r")", "invalid type: string \"r\", expected struct ChatMessage"},
      {R"(null)", "invalid type: null, expected struct ChatMessage"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected struct ChatMessage"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.json_text);
    const auto read = read_arg<ChatMessage>(c.json_text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(ChatMessageReading, MessageList) {
  using Messages = std::vector<ChatMessage>;
  EXPECT_EQ(read_arg<Messages>("[]").value(), Messages{});
  EXPECT_EQ(read_arg<Messages>(R"([["a","1"],{"role":"b","content":"2"}])").value(),
            (Messages{{"a", "1"}, {"b", "2"}}));
  const ErrorCase cases[] = {
      {"null", "invalid type: null, expected a sequence"},
      {R"({"role":"a","content":"1"})", "invalid type: map, expected a sequence"},
      {"[3]", "invalid type: integer `3`, expected struct ChatMessage"},
      {R"([["a","1"],["b"]])", "invalid length 1, expected struct ChatMessage with 2 elements"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.json_text);
    EXPECT_EQ(read_arg<Messages>(c.json_text).error(), c.error);
  }
}

TEST(GenerationParamsReading, Values) {
  struct Case {
    const char* json_text;
    GenerationParams expected;
  };
  const Case cases[] = {
      {"{}", {}},
      {"[null,null]", {}},
      {R"({"temperature":null,"maxOutputTokens":null,"other":"x"})", {}},
      {R"({"temperature":1})", {1.0f, std::nullopt}},
      {R"({"temperature":-2})", {-2.0f, std::nullopt}},
      {R"({"temperature":0.7})", {0.7f, std::nullopt}},
      {R"({"maxOutputTokens":0})", {std::nullopt, 0u}},
      {R"({"maxOutputTokens":-0})", {std::nullopt, 0u}},
      {R"({"maxOutputTokens":4294967295})", {std::nullopt, 4294967295u}},
      {R"([0.5,256])", {0.5f, 256u}},
      {R"({"maxOutputTokens":1,"maxOutputTokens":7,"temperature":2.5})", {2.5f, 7u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json_text);
    EXPECT_EQ(read_arg<GenerationParams>(c.json_text).value(), c.expected);
  }
  // 0.7 becomes the 32-bit float nearest to it, not the double.
  EXPECT_EQ(*read_arg<GenerationParams>(R"({"temperature":0.7})")->temperature,
            static_cast<float>(0.7));
  const auto huge = read_arg<GenerationParams>(R"({"temperature":1e39})").value();
  EXPECT_EQ(*huge.temperature, std::numeric_limits<float>::infinity());
  const auto negative_huge = read_arg<GenerationParams>(R"([-1e39,null])").value();
  EXPECT_EQ(*negative_huge.temperature, -std::numeric_limits<float>::infinity());
}

TEST(GenerationParamsReading, Errors) {
  const ErrorCase cases[] = {
      {R"({"maxOutputTokens":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"maxOutputTokens":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"maxOutputTokens":256.0})", "invalid type: floating point `256.0`, expected u32"},
      {R"({"maxOutputTokens":1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"maxOutputTokens":true})", "invalid type: boolean `true`, expected u32"},
      {R"({"maxOutputTokens":"5"})", "invalid type: string \"5\", expected u32"},
      {R"({"temperature":"hot"})", "invalid type: string \"hot\", expected f32"},
      {R"({"temperature":[]})", "invalid type: sequence, expected f32"},
      // Keys in byte order: "maxOutputTokens" is read, and fails, first.
      {R"({"temperature":"x","maxOutputTokens":-1})", "invalid value: integer `-1`, expected u32"},
      {"[]", "invalid length 0, expected struct GenerationParams with 2 elements"},
      {"[0.5]", "invalid length 1, expected struct GenerationParams with 2 elements"},
      {"[null,1,2]", "invalid length 3, expected fewer elements in array"},
      {R"(["x"])", "invalid type: string \"x\", expected f32"},
      {"[1,-5]", "invalid value: integer `-5`, expected u32"},
      {"null", "invalid type: null, expected struct GenerationParams"},
      {"true", "invalid type: boolean `true`, expected struct GenerationParams"},
      {"3", "invalid type: integer `3`, expected struct GenerationParams"},
      {R"("p")", "invalid type: string \"p\", expected struct GenerationParams"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.json_text);
    const auto read = read_arg<GenerationParams>(c.json_text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(GenerationParamsReading, VisitorsByForm) {
  EXPECT_EQ(visit_generation_params_map(json::object()).value(), GenerationParams{});
  EXPECT_EQ(visit_generation_params_seq(json::array({nullptr, 3})).value(),
            (GenerationParams{std::nullopt, 3u}));
  EXPECT_EQ(visit_chat_message_map(json{{"role", "r"}, {"content", "c"}}).value(),
            (ChatMessage{"r", "c"}));
  EXPECT_EQ(visit_chat_message_seq(json::array({"r", "c"})).value(), (ChatMessage{"r", "c"}));
}

}  // namespace
}  // namespace llama
