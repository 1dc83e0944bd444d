#include "framework/core/plain_json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/json_identity.h"

namespace hostkit {
namespace {

using namespace std::string_literals;
using kivo::testing::same_json;

// The general parser's reading, or a discarded value.
nlohmann::json reference(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return nlohmann::json::parse(text, nullptr, false);
}

// Whatever the quick reader takes, it reads as the general parser does, kind for kind.
void expect_agrees(std::string_view text) {
  const auto quick = read_plain_json(text);
  if (!quick) return;
  const auto full = reference(text);
  ASSERT_FALSE(full.is_discarded()) << "taken but not JSON: " << text;
  EXPECT_TRUE(same_json(*quick, full)) << text << " read as " << quick->dump();
}

TEST(PlainJson, TakesWhatPagesSendAndReadsItAsTheGeneralParser) {
  const std::vector<std::string> taken = {
      "{}", "[]", " {\"a\" : [1, -2, 3.5, true, false, null]}\n", R"("")",
      // Escapes of every kind, surrogate pairs, and raw UTF-8 of two to four bytes.
      R"("q\"b\\s\/b\bf\fn\nr\rt\t")", R"("\u0041\u00e9\u20ac\ud83d\ude00\u0000")",
      "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 mixed \\n with escapes\"",
      // Number kinds: plain integers are unsigned, with a minus signed, anything else double.
      "0", "-0", "18446744073709551615", "-9223372036854775808", "1.0", "-0.0", "1e2", "1E-2",
      "2.5e+3", "0.1", "123456789.987654321e-5",
      // A repeated key keeps its last value.
      R"({"a":1,"b":2,"a":3})", R"({"k":{"k":{"k":[[[]]]}}})"};
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const auto quick = read_plain_json(taken[i]);
    ASSERT_TRUE(quick) << taken[i];
    EXPECT_TRUE(same_json(*quick, reference(taken[i]))) << taken[i] << " read as " << quick->dump();
  }
  EXPECT_EQ(read_plain_json("5")->type(), nlohmann::json::value_t::number_unsigned);
  EXPECT_EQ(read_plain_json("-0")->type(), nlohmann::json::value_t::number_integer);
  EXPECT_EQ(read_plain_json("1.0")->type(), nlohmann::json::value_t::number_float);
  EXPECT_EQ(read_plain_json(R"({"a":1,"b":2,"a":3})")->at("a"), 3);

  // A long text is one string, byte for byte.
  std::string long_text(1 << 20, 'x');
  long_text[12345] = '\xc3';
  long_text[12346] = '\xa9';
  const auto quick = read_plain_json("\"" + long_text + "\"");
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->get_ref<const std::string&>(), long_text);
}

TEST(PlainJson, DeclinesWhatItDoesNotTakeSoTheGeneralParserDecides) {
  const std::vector<std::string> declined = {
      // Not JSON at all.
      "", " ", "{", "[1,]", "{\"a\":}", "{\"a\" 1}", "{'a':1}", "tru", "truex", "nul", "01", "-",
      "1.", ".5", "1e", "+1", "[1 2]", "{}}", "\"open", "\"bad \\x escape\"",
      "\"\\ud800 lone high\"", "\"\\udc00 lone low\"", "\"\\ud800\\u0041\"", "\"\\u12\"",
      "\"raw\ttab\"", "\"\xff\"", "\"\xc0\xaf overlong\"", "\"\xed\xa0\x80 surrogate\"",
      "\"\xf4\x90\x80\x80 too high\"", "\"\xe2\x82 cut\"", "{}\0"s, "\"a\0b\""s, "1 2",
      // JSON, but left to the general parser: out of range, too deep, a byte-order mark.
      "18446744073709551616", "-9223372036854775809", "1e400",
      std::string(300, '[') + std::string(300, ']'), "\xef\xbb\xbf{}"};
  for (const auto& text : declined) {
    EXPECT_FALSE(read_plain_json(text)) << text;
  }
  // Whether these are taken is the number reader's business; they must agree either way.
  for (const char* text : {"1e-400", "4.9e-324", "2.2250738585072011e-308", "-1e-320"})
    expect_agrees(text);
}

TEST(PlainJson, ReadsOneValueInPlaceAndStopsAfterIt) {
  const std::string text = R"({"payload": {"a":[1,"}"]} , "next":1})";
  std::size_t at = text.find(':') + 1;
  const auto value = read_plain_json_value(text, at);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, nlohmann::json::parse(R"({"a":[1,"}"]})"));
  EXPECT_EQ(text.substr(at), R"( , "next":1})");

  std::size_t bad = 0;
  EXPECT_FALSE(read_plain_json_value("[1,", bad));
  EXPECT_EQ(bad, 0u);
}

// Texts built from JSON's pieces, often broken: the quick reader never disagrees with the
// general parser, and it takes most of the well-formed ones.
TEST(PlainJson, RandomTextsNeverReadDifferently) {
  const std::vector<std::string> pieces = {"{",
                                           "}",
                                           "[",
                                           "]",
                                           ",",
                                           ":",
                                           " ",
                                           "\n",
                                           "\"k\"",
                                           "\"\\u00e9\"",
                                           "\"\\ud83d\\ude00\"",
                                           "\"\xc3\xa9\"",
                                           "\"a\\\"b\"",
                                           "0",
                                           "-1",
                                           "12",
                                           "1.5",
                                           "-0.0",
                                           "1e3",
                                           "true",
                                           "false",
                                           "null",
                                           "18446744073709551615",
                                           "\"\\n\\t\"",
                                           "\xff",
                                           "\\",
                                           "\"",
                                           "e",
                                           "."};
  std::mt19937 random(1217);
  int taken = 0;
  for (int round = 0; round < 40000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i)
      text += pieces[random() % pieces.size()];
    expect_agrees(text);
    // The same pieces in a well-formed frame.
    const std::string framed = "{\"a\":[" + pieces[8 + random() % 15] + "," +
                               pieces[8 + random() % 15] + "],\"b\":" + pieces[8 + random() % 15] +
                               "}";
    expect_agrees(framed);
    if (read_plain_json(framed)) ++taken;
  }
  EXPECT_GT(taken, 30000);
}

}  // namespace
}  // namespace hostkit
