/*
 * Reads strict JSON by recursive descent with one cursor over the text. The first character of a
 * value picks the routine that reads it, and objects and arrays call back into the value reader
 * one level deeper. A failure anywhere returns nothing through every level and leaves the cursor
 * wherever it stopped, so a reader is of no further use after one. The two entry points differ in
 * what may follow the value: one reports the end position, the other demands the end of the text.
 */
#include "framework/core/plain_json.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/json_escape.h"

namespace hostkit {

namespace {

// Bounds the recursion and so the stack that hostile nesting could use up. The outermost value has
// depth 0; a value at depth 256 is still read and one at 257 is refused.
constexpr int MAX_DEPTH = 256;

// Eight bytes at once: whether any is a quote, a backslash, a control character or not ASCII,
// the bytes a string's run stops at.
bool has_special_byte(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Subtracting one from a zero byte borrows into its top bit: 0x00 becomes 0xFF and is flagged,
  // while 0x41 becomes 0x40 and is not. Masking with ~v drops bytes whose top bit was set already.
  // A borrow can wrongly flag the byte above, but only when a real match sits below it, so the
  // answer for the whole word is right in either byte order.
  auto zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  // The same trick with 0x20: 0x1F wraps to 0xFF and is flagged, and a space becomes 0 and is not.
  const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
  return ((zero_byte(word ^ (ones * '"')) | zero_byte(word ^ (ones * '\\')) | below_space |
           (word & highs)) != 0);
}

// Spreads the code point over one to four bytes, six bits in each continuation byte: 0x20AC
// becomes E2 82 AC. It does not check for surrogates; escape() turns lone ones away first.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

class PlainJsonReader {
 public:
  PlainJsonReader(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  std::size_t position() const { return at_; }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::optional<nlohmann::json> value(int depth) {
    skip_space();
    if (at_ >= text_.size() || depth > MAX_DEPTH) return std::nullopt;
    switch (text_[at_]) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"': {
        std::string out;
        if (!string(out)) return std::nullopt;
        return nlohmann::json(std::move(out));
      }
      case 't':
        return literal("true", nlohmann::json(true));
      case 'f':
        return literal("false", nlohmann::json(false));
      case 'n':
        return literal("null", nlohmann::json(nullptr));
      default:
        // Any other character lands here too; number() refuses whatever does not begin with a
        // minus or a digit.
        return number();
    }
  }

 private:
  std::optional<nlohmann::json> literal(std::string_view word, nlohmann::json value) {
    // substr() shortens at the end of the text, so a cut-off word simply compares unequal. What
    // follows the word is not looked at: in "truex" the "x" is left for the caller to refuse.
    if (text_.substr(at_, word.size()) != word) return std::nullopt;
    at_ += word.size();
    return value;
  }

  std::optional<nlohmann::json> object(int depth) {
    ++at_;  // '{'
    nlohmann::json out = nlohmann::json::object();
    auto& members = out.get_ref<nlohmann::json::object_t&>();
    skip_space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return out;
    }
    for (;;) {
      skip_space();
      std::string key;
      // string() steps over its first character unseen, so the quote must be checked before the
      // call. This also refuses a trailing comma, since "}" after "," is not a quote.
      if (at_ >= text_.size() || text_[at_] != '"' || !string(key)) return std::nullopt;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
      ++at_;
      auto member = value(depth + 1);
      if (!member) return std::nullopt;
      // A repeated key keeps its last value, as with the general parser.
      members[std::move(key)] = std::move(*member);
      skip_space();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == '}') {
        ++at_;
        return out;
      }
      if (text_[at_] != ',') return std::nullopt;
      ++at_;
    }
  }

  std::optional<nlohmann::json> array(int depth) {
    ++at_;  // '['
    nlohmann::json out = nlohmann::json::array();
    auto& items = out.get_ref<nlohmann::json::array_t&>();
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return out;
    }
    for (;;) {
      // After a comma another item is required: in "[1,]" the "]" reaches number(), which refuses
      // it.
      auto item = value(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      skip_space();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == ']') {
        ++at_;
        return out;
      }
      if (text_[at_] != ',') return std::nullopt;
      ++at_;
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: a plain integer becomes an unsigned or (with a
  // minus) a signed integer, anything else a double; out of range gives nothing.
  std::optional<nlohmann::json> number() {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t first = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        ++at_;
      return at_ - first;
    };
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= text_.size()) return std::nullopt;
    // A leading zero stands alone. For "01" the number ends after "0", and the leftover "1" is
    // where a comma, a bracket or the end of the text should be, so the surrounding reader refuses
    // it.
    if (text_[at_] == '0') {
      ++at_;
    } else if (digits() == 0) {
      return std::nullopt;
    }
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return std::nullopt;
      integral = false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) return std::nullopt;
      integral = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    // The kind follows the spelling, not the size: "7" is unsigned, "-7" is signed and "7.0" or
    // "7e0" is a double. An integer beyond 64 bits is refused here rather than turned into a
    // double.
    if (integral && !negative) {
      std::uint64_t value = 0;
      const auto [end, error] = std::from_chars(first, last, value);
      if (error != std::errc() || end != last) return std::nullopt;
      return nlohmann::json(value);
    }
    if (integral) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(first, last, value);
      if (error != std::errc() || end != last) return std::nullopt;
      return nlohmann::json(value);
    }
    double value = 0;
    // from_chars ignores the locale, so the decimal point is read the same everywhere. A value
    // such as 1e400 reports an error and gives nothing.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return nlohmann::json(value);
  }

  // Well-formed UTF-8 of one character at `at_` (at least one byte there, not ASCII); moves
  // past it.
  bool utf8_character() {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
    const unsigned char lead = byte(at_);
    std::size_t length = 0;
    // Limits for the second byte, narrowed below for four lead bytes: E0 and F0 would otherwise
    // allow overlong forms, ED would allow surrogates and F4 would go past 0x10FFFF. The lead
    // bytes C0, C1 and those from F5 up match no range and are refused.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (at_ + length > text_.size()) return false;
    if (byte(at_ + 1) < low || byte(at_ + 1) > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(at_ + i) < 0x80 || byte(at_ + i) > 0xBF) return false;
    }
    at_ += length;
    return true;
  }

  // Reads exactly four hex digits and moves only on success: "20AC" accumulates 2, 32, 522 and
  // 8364, which is 0x20AC.
  std::optional<std::uint32_t> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = base::hex_digit_value(static_cast<unsigned char>(text_[at_ + i]));
      if (digit < 0) return std::nullopt;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    at_ += 4;
    return code;
  }

  bool escape(std::string& out) {
    ++at_;  // '\'
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    if (c != 'u') {
      const auto plain = base::json_short_escape(c);
      if (!plain) return false;
      out.push_back(*plain);
      return true;
    }
    auto code = hex4();
    // A low surrogate cannot come first, so it is refused before the check for a pair.
    if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) return false;
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      // A high surrogate only as the first half of a pair.
      if (text_.substr(at_, 2) != "\\u") return false;
      at_ += 2;
      auto second = hex4();
      if (!second || *second < 0xDC00 || *second > 0xDFFF) return false;
      *code = base::combine_surrogates(*code, *second);
    }
    append_utf8(out, *code);
    return true;
  }

  // A string at `at_` (its opening quote); its text goes to `out`. The text between escapes is
  // checked in runs (eight ASCII bytes at a time where possible) and copied at once: a string
  // without escapes is one run and one copy.
  bool string(std::string& out) {
    ++at_;  // '"'
    for (;;) {
      // Marks where the unescaped text begins; after an escape the outer loop comes back here and
      // starts a new run.
      const std::size_t run = at_;
      for (;;) {
        // Whole words are read only while eight bytes remain, so the load stays inside the text.
        // After a special byte, the code below handles one character and then tries words again.
        // memcpy allows the load at any alignment.
        while (at_ + 8 <= text_.size()) {
          std::uint64_t word = 0;
          std::memcpy(&word, text_.data() + at_, sizeof word);
          if (has_special_byte(word)) break;
          at_ += 8;
        }
        // The text ended before the closing quote.
        if (at_ >= text_.size()) return false;
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c >= 0x80) {
          if (!utf8_character()) return false;
        } else if (c == '"' || c == '\\') {
          break;
        } else if (c < 0x20) {
          return false;  // a raw control character (NUL included) is never JSON
        } else {
          ++at_;
        }
      }
      if (out.empty()) {
        out.assign(text_.data() + run, at_ - run);
      } else {
        out.append(text_.data() + run, at_ - run);
      }
      // The inner loop breaks only at a quote or a backslash, so this index is valid and anything
      // but a quote is the start of an escape.
      if (text_[at_] == '"') {
        ++at_;
        return true;
      }
      if (!escape(out)) return false;
    }
  }

  // A view, so the caller's text must outlive the reader.
  std::string_view text_;
  std::size_t at_;
};

}  // namespace

std::optional<nlohmann::json> read_plain_json_value(std::string_view text, std::size_t& at) {
  PlainJsonReader reader(text, at);
  auto value = reader.value(0);
  // The reader works on a copy of the position, so after a failure the caller can still start
  // another parser at the same place.
  if (value) at = reader.position();
  return value;
}

std::optional<nlohmann::json> read_plain_json(std::string_view text) {
  PlainJsonReader reader(text, 0);
  auto value = reader.value(0);
  if (!value) return std::nullopt;
  // value() skips only the space before it. Once trailing space is gone the cursor must be at the
  // end, so "1 2" is refused.
  reader.skip_space();
  if (reader.position() != text.size()) return std::nullopt;
  return value;
}

}  // namespace hostkit
