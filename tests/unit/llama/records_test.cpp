/*
 * Checks how JSON arguments become ChatMessage, GenerationParams and message lists, from the
 * object form as well as the array form. A text goes through node() into a strict parse, and
 * read_arg picks the reader that belongs to the wanted type. Tables of cases pin the values and
 * the exact error texts, so the wording of an error is part of what is tested. The last two tests
 * leave that path: one calls the readers of the two forms directly, the other starts from a JSON
 * value that is already parsed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "plugins/llama-inference/src/records.h"

namespace llama {
namespace {

using nlohmann::json;

// A text that does not parse is reported as a test failure and gives a default node, so the caller
// goes on without touching an empty result. ASSERT_TRUE would not compile here, because it returns
// from the function without a value.
base::JsonNode node(const std::string& text) {
  auto parsed = base::parse_strict_json(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(*parsed) : base::JsonNode{};
}

// Reads as the inference command does with the JSON text of a page's call.
template <typename T>
std::expected<T, std::string> read_arg(const std::string& text) {
  // The branch is chosen at compile time, so a T is compiled against its own reader alone and the
  // return types need not agree. A type other than the two named ones lands in the list reader and
  // must be able to hold its result.
  if constexpr (std::is_same_v<T, ChatMessage>) {
    return read_chat_message(node(text));
  } else if constexpr (std::is_same_v<T, GenerationParams>) {
    return read_generation_params(node(text));
  } else {
    return read_chat_messages(node(text));
  }
}

// A JSON text and the complete error it must give. Both pointers refer to string literals, so
// there is nothing to own.
struct ErrorCase {
  const char* json_text;
  const char* error;
};

TEST(ChatMessageReading, ObjectAndArrayFormsAgree) {
  const ChatMessage expected{"user", "hi"};
  EXPECT_EQ(read_arg<ChatMessage>(R"({"role":"user","content":"hi"})").value(), expected);
  EXPECT_EQ(read_arg<ChatMessage>(R"(["user","hi"])").value(), expected);
  // Other keys of any kind are ignored, "Role" and repeated ones included; empty texts are
  // fine.
  EXPECT_EQ(
      read_arg<ChatMessage>(R"({"Role":1,"x":[null],"x":2,"role":"user","content":"hi"})").value(),
      expected);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
  // the preprocessor respects round brackets but not curly ones.
  EXPECT_EQ(read_arg<ChatMessage>(R"({"role":"","content":""})").value(), (ChatMessage{"", ""}));
}

TEST(ChatMessageReading, Errors) {
  // Several cases hold two mistakes and so fix which one is reported. A repeated key is refused
  // before its value is looked at: the second "role" with 7 gives the duplicate error, not a type
  // error. In the array form the elements are read before a missing one is noticed, so [1]
  // complains about the integer, while ["r"] gets past its first element and then reports length
  // 1.
  const ErrorCase cases[] = {
      {R"({})", "missing field `role`"},
      {R"({"content":"c"})", "missing field `role`"},
      {R"({"role":"r"})", "missing field `content`"},
      // The first bad member in document order decides.
      {R"({"role":1,"content":2})", "invalid type: integer `1`, expected a string"},
      {R"({"content":[],"role":2})", "invalid type: sequence, expected a string"},
      // A key given twice is an error, at its second occurrence.
      {R"({"role":"a","content":"c","role":"b"})", "duplicate field `role`"},
      {R"({"content":"c","content":"c","role":5})", "duplicate field `content`"},
      {R"({"role":"a","role":7})", "duplicate field `role`"},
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
    // Stops at a text that was wrongly accepted, since error() may not be called on a result that
    // holds a value.
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(ChatMessageReading, MessageList) {
  using Messages = std::vector<ChatMessage>;
  EXPECT_EQ(read_arg<Messages>("[]").value(), Messages{});
  EXPECT_EQ(read_arg<Messages>(R"([["a","1"],{"role":"b","content":"2"}])").value(),
            (Messages{{"a", "1"}, {"b", "2"}}));
  // An error inside the list comes out as the element's own text, without its position. In the
  // last case the first message reads well and the second, ["b"], gives the length 1 of that inner
  // array, not the 2 of the list.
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
  // Missing and null members both end as an empty optional, while 0 is a value of its own. Unknown
  // keys may repeat. A temperature may be written as an integer of any size: 18446744073709551616
  // is 2 to the power 64, one more than 64 bits hold, and a float represents it exactly. For the
  // token count 4294967295 is the largest value that fits 32 bits.
  const Case cases[] = {
      {"{}", {}},
      {"[null,null]", {}},
      {R"({"temperature":null,"maxOutputTokens":null,"other":"x"})", {}},
      {R"({"temperature":1})", {1.0f, std::nullopt}},
      {R"({"temperature":-2})", {-2.0f, std::nullopt}},
      {R"({"temperature":0.7})", {0.7f, std::nullopt}},
      {R"({"maxOutputTokens":0})", {std::nullopt, 0u}},
      {R"({"temperature":18446744073709551616})", {18446744073709551616.0f, std::nullopt}},
      {R"({"maxOutputTokens":4294967295})", {std::nullopt, 4294967295u}},
      {R"([0.5,256])", {0.5f, 256u}},
      {R"({"other":1,"other":2,"temperature":2.5})", {2.5f, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json_text);
    EXPECT_EQ(read_arg<GenerationParams>(c.json_text).value(), c.expected);
  }
  // 0.7 becomes the 32-bit float nearest to it, not the double.
  EXPECT_EQ(*read_arg<GenerationParams>(R"({"temperature":0.7})")->temperature,
            static_cast<float>(0.7));
  // 1e39 fits a double but lies beyond the largest float, about 3.4e38. Narrowing then gives
  // infinity with the number's sign, and reading does not fail.
  const auto huge = read_arg<GenerationParams>(R"({"temperature":1e39})").value();
  EXPECT_EQ(*huge.temperature, std::numeric_limits<float>::infinity());
  const auto negative_huge = read_arg<GenerationParams>(R"([-1e39,null])").value();
  EXPECT_EQ(*negative_huge.temperature, -std::numeric_limits<float>::infinity());
}

TEST(GenerationParamsReading, Errors) {
  // The token count separates two kinds of refusal. An integer outside the range is an invalid
  // value, such as 4294967296, one past the limit. A number written with a fraction or exponent is
  // an invalid type even when it is whole, so 256.0 is refused and 1e3 is reported as 1000.0.
  // Repeating a key fails even with an equal value, and null is accepted for a member but not for
  // the whole record.
  const ErrorCase cases[] = {
      {R"({"maxOutputTokens":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"maxOutputTokens":-1})", "invalid value: integer `-1`, expected u32"},
      // "-0" is a negative integer; past 64 bits an integer is still an integer.
      {R"({"maxOutputTokens":-0})", "invalid value: integer `-0`, expected u32"},
      {R"({"maxOutputTokens":18446744073709551616})",
       "invalid value: integer `18446744073709551616`, expected u32"},
      {R"({"maxOutputTokens":-99999999999999999999})",
       "invalid value: integer `-99999999999999999999`, expected u32"},
      {R"({"maxOutputTokens":1,"maxOutputTokens":7})", "duplicate field `maxOutputTokens`"},
      {R"({"temperature":1,"maxOutputTokens":2,"temperature":1})", "duplicate field `temperature`"},
      {R"({"maxOutputTokens":256.0})", "invalid type: floating point `256.0`, expected u32"},
      {R"({"maxOutputTokens":1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"maxOutputTokens":true})", "invalid type: boolean `true`, expected u32"},
      {R"({"maxOutputTokens":"5"})", "invalid type: string \"5\", expected u32"},
      {R"({"temperature":"hot"})", "invalid type: string \"hot\", expected f32"},
      {R"({"temperature":[]})", "invalid type: sequence, expected f32"},
      // Document order: "temperature" is read, and fails, first.
      {R"({"temperature":"x","maxOutputTokens":-1})", "invalid type: string \"x\", expected f32"},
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

// Calls the object and array readers without the step that chooses between them, so the node must
// already have the matching form.
TEST(GenerationParamsReading, VisitorsByForm) {
  EXPECT_EQ(visit_generation_params_map(node("{}")).value(), GenerationParams{});
  EXPECT_EQ(visit_generation_params_seq(node("[null,3]")).value(),
            (GenerationParams{std::nullopt, 3u}));
  EXPECT_EQ(visit_chat_message_map(node(R"({"role":"r","content":"c"})")).value(),
            (ChatMessage{"r", "c"}));
  EXPECT_EQ(visit_chat_message_seq(node(R"(["r","c"])")).value(), (ChatMessage{"r", "c"}));
}

// A call made in code hands the framework's parsed value, read through its text the same way.
TEST(RecordArguments, ParsedValuesReadTheSameWay) {
  EXPECT_EQ(hostkit::ArgReader<ChatMessage>::read(json{{"role", "r"}, {"content", "c"}}).value(),
            (ChatMessage{"r", "c"}));
  // The value is a double here, and its text keeps the fraction as 256.0, so it is refused just
  // like the same number written by a page.
  EXPECT_EQ(hostkit::ArgReader<GenerationParams>::read(json{{"maxOutputTokens", 256.0}}).error(),
            "invalid type: floating point `256.0`, expected u32");
  EXPECT_EQ(hostkit::ArgReader<std::vector<ChatMessage>>::read(json::array({3})).error(),
            "invalid type: integer `3`, expected struct ChatMessage");
}

}  // namespace
}  // namespace llama
