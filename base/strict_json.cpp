/*
 * Turns the text of exactly one JSON document into a tree of nodes, or into a message about the
 * first fault. UTF-8 is checked once up front, so the parser can then work byte by byte. The parse
 * functions share one cursor that only moves forward: each starts on the first character of its
 * piece and on success leaves the cursor just behind it. A false result passes up through the
 * recursion unchanged, and parse_document hands out the stored message.
 */
#include "base/strict_json.h"

#include <fmt/format.h>

#include <optional>

#include "base/json_escape.h"
#include "base/utf8.h"
#include "base/utf8_check.h"

namespace base {

namespace {

bool is_json_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Good for one document, as the cursor and the error are not reset. It only views the text, while
// the nodes get copies, so the finished tree does not depend on the input staying alive.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<JsonNode, std::string> parse_document() {
    JsonNode root;
    skip_white_space();
    if (!parse_value(root, 0)) return std::unexpected(std::move(error_));
    skip_white_space();
    if (pos_ != text_.size()) return std::unexpected(error_at("trailing characters"));
    return root;
  }

 private:
  // Expects white space to be skipped already. `depth` is the number of containers around this
  // value.
  bool parse_value(JsonNode& out, int depth) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    switch (text_[pos_]) {
      case '{':
        return parse_object(out, depth + 1);
      case '[':
        return parse_array(out, depth + 1);
      case '"':
        out.kind = JsonNode::Kind::string;
        return parse_string(out.text);
      case 't':
        out.kind = JsonNode::Kind::boolean;
        out.boolean = true;
        return parse_literal("true");
      case 'f':
        out.kind = JsonNode::Kind::boolean;
        out.boolean = false;
        return parse_literal("false");
      case 'n':
        out.kind = JsonNode::Kind::null;
        return parse_literal("null");
      // Any other character is tried as a number, so a stray one such as `]` in `[1,]` fails there
      // with "expected value".
      default: {
        out.kind = JsonNode::Kind::number;
        const std::size_t start = pos_;
        if (!parse_number()) return false;
        // The number stays as written: 1.50 keeps its last zero, and no digits are lost to
        // rounding.
        out.text.assign(text_.substr(start, pos_ - start));
        return true;
      }
    }
  }

  bool parse_object(JsonNode& out, int level) {
    // The outermost container is level 1, so at most MAX_JSON_NESTING - 1 can be nested. This
    // bounds the recursion and with it the stack.
    if (level >= MAX_JSON_NESTING) return fail("recursion limit exceeded");
    out.kind = JsonNode::Kind::object;
    ++pos_;
    skip_white_space();
    if (consume('}')) return true;
    while (true) {
      // Also refuses a comma before the closing brace, since a key has to follow each comma.
      if (pos_ >= text_.size() || text_[pos_] != '"') return fail("key must be a string");
      // A repeated key is not looked for: both members are kept, in the order of the text.
      JsonMember& member = out.members.emplace_back();
      if (!parse_string(member.key)) return false;
      skip_white_space();
      if (!consume(':')) return fail("expected `:`");
      skip_white_space();
      if (!parse_value(member.value, level)) return false;
      skip_white_space();
      if (consume('}')) return true;
      if (!consume(',')) return fail("expected `,` or `}`");
      skip_white_space();
    }
  }

  bool parse_array(JsonNode& out, int level) {
    if (level >= MAX_JSON_NESTING) return fail("recursion limit exceeded");
    out.kind = JsonNode::Kind::array;
    ++pos_;
    skip_white_space();
    if (consume(']')) return true;
    while (true) {
      if (!parse_value(out.items.emplace_back(), level)) return false;
      skip_white_space();
      if (consume(']')) return true;
      if (!consume(',')) return fail("expected `,` or `]`");
      skip_white_space();
    }
  }

  bool parse_string(std::string& out) {
    ++pos_;  // opening quotation mark
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would
      // count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
      if (c == '\\') {
        if (!parse_escape(out)) return false;
        continue;
      }
      // Longer UTF-8 characters pass through one byte at a time; their bytes are all 0x80 or more
      // and cannot be mistaken for a quotation mark or a reverse solidus.
      out.push_back(c);
      ++pos_;
    }
    return fail("EOF while parsing a string");
  }

  bool parse_escape(std::string& out) {
    ++pos_;  // reverse solidus
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    const char c = text_[pos_++];
    if (c == 'u') return parse_unicode_escape(out);
    const auto plain = base::json_short_escape(c);
    if (!plain) return fail("invalid escape");
    out.push_back(*plain);
    return true;
  }

  bool parse_unicode_escape(std::string& out) {
    char32_t unit = 0;
    if (!read_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
      pos_ += 2;
      char32_t low = 0;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
      unit = base::combine_surrogates(unit, low);
    }
    append_utf8(out, unit);
    return true;
  }

  // `out` must come in as 0, because each digit is shifted in from the right: 0041 ends as 0x41.
  bool read_hex4(char32_t& out) {
    if (text_.size() - pos_ < 4) return fail("EOF while parsing a string");
    for (int i = 0; i < 4; ++i) {
      const int digit = base::hex_digit_value(static_cast<unsigned char>(text_[pos_++]));
      if (digit < 0) return fail("invalid escape");
      out = (out << 4) | static_cast<char32_t>(digit);
    }
    return true;
  }

  // What follows the word is left to the caller: `truex` passes here and then fails as trailing
  // characters.
  bool parse_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fail("expected value");
    pos_ += word.size();
    return true;
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  bool parse_number() {
    // After a leading zero further digits are not read, so `01` ends behind the 0 and the document
    // fails with "trailing characters at byte 1".
    consume('-');
    // A leading zero stands alone.
    if (!consume('0') && !skip_digits()) return fail("expected value");
    if (consume('.')) {
      if (!skip_digits()) return fail("invalid number");
    }
    if (consume('e') || consume('E')) {
      // Takes one sign at most; a second one fails the digit check below.
      if (!consume('+')) consume('-');
      if (!skip_digits()) return fail("invalid number");
    }
    return true;
  }

  bool skip_digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_]))
      ++pos_;
    return pos_ > start;
  }

  void skip_white_space() {
    while (pos_ < text_.size() && is_json_white_space(text_[pos_]))
      ++pos_;
  }

  bool consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // The position counts from 0 and is where the cursor stands, which can be behind the culprit:
  // for `"\x"` the letter is byte 2 but the message says 3.
  std::string error_at(std::string_view what) const {
    return fmt::format("{} at byte {}", what, pos_);
  }

  // Returns false so that a caller can record the error and leave in one statement.
  bool fail(std::string_view what) {
    error_ = error_at(what);
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::expected<JsonNode, std::string> parse_strict_json(std::string_view text) {
  // This message carries no byte position, as the parser has not started yet.
  if (!is_valid_utf8(text)) return std::unexpected(std::string("invalid UTF-8"));
  return Parser(text).parse_document();
}

}  // namespace base
