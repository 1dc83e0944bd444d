#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace base {

struct JsonMember;

// A parsed JSON value that keeps object members in document order, repeated keys included,
// so that a reader can refuse a repeated key of its own records. `text` holds a string's
// value or a number's text as written ("-0", "1e3", "18446744073709551616").
struct JsonNode {
  enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string key;
  JsonNode value;
};

// Arrays and objects nested this deep (the top-level value being the first level) are
// refused; it also bounds the parser's recursion.
inline constexpr int MAX_JSON_NESTING = 128;

// Parses exactly one RFC 8259 value with optional white space (space, tab, line feed,
// carriage return) around it. A byte-order mark, trailing content, invalid UTF-8 and
// escapes that decode to unpaired surrogates are refused. The error names what was wrong.
std::expected<JsonNode, std::string> parse_strict_json(std::string_view text);

}  // namespace base
