/*
 * Turns URL pattern text into a part list, and a part list back into a regular expression or a
 * normalised pattern string. Parsing runs in two passes: the tokenizer cuts the text into tokens
 * closed by an end token, then the parser groups them into parts, passing literal text, prefixes
 * and suffixes through the caller's encoding callback. Both generators read the part list with the
 * same options used for parsing, because delimiter and prefix decide what a segment wildcard
 * matches and which prefix needs no braces. Errors travel as strings in the expected result, and
 * the first one ends the parse.
 */
#include "framework/url/url_pattern_parser.h"

#include <algorithm>
#include <optional>

#include "framework/url/unicode_properties.h"

namespace hostkit::url::pattern {
namespace {

// Also compared with regexps written in a pattern, so "(.*)" and a bare "*" give the same kind of
// part.
constexpr std::u32string_view FULL_WILDCARD = U".*";

bool is_ascii(char32_t c) {
  return c < 0x80;
}

// Single-use scanner: run() moves the token list out at the end. The input is held as a view, so
// its text must outlive the scanner.
class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, std::string> run() {
    while (index_ < input_.size()) {
      // Restarts the lookahead at the token start. name() and regexp() may leave it beyond the
      // token they produced, so its old value can't be relied on here.
      next_index_ = index_;
      const char32_t c = next_code_point();
      if (c == '*') {
        add(TokenType::asterisk);
      } else if (c == '+' || c == '?') {
        add(TokenType::other_modifier);
      } else if (c == '\\') {
        // A backslash as the last code point has nothing to escape. Testing this first also keeps
        // the read below inside the input.
        if (index_ == input_.size() - 1) {
          if (!tokenizing_error(next_index_, index_)) return std::unexpected(error_);
          continue;
        }
        const std::size_t escaped_index = next_index_;
        next_code_point();
        // The token starts at the backslash but its value leaves the backslash out: for "\*" at 0
        // the value is "*", taken from 1, and scanning goes on at 2.
        add(TokenType::escaped_char, next_index_, escaped_index, next_index_ - escaped_index);
      } else if (c == '{') {
        add(TokenType::open);
      } else if (c == '}') {
        add(TokenType::close);
      } else if (c == ':') {
        if (!name()) return std::unexpected(error_);
      } else if (c == '(') {
        if (!regexp()) return std::unexpected(error_);
      } else {
        add(TokenType::character);
      }
    }
    tokens_.push_back({TokenType::end, input_.size(), {}});
    return std::move(tokens_);
  }

 private:
  char32_t next_code_point() { return input_[next_index_++]; }

  // The token is stored before index_ moves, since index_ still holds its start. The value may
  // cover less than the token, as with a name without its colon.
  void add(TokenType type, std::size_t next, std::size_t value_pos, std::size_t value_len) {
    tokens_.push_back({type, index_, std::u32string(input_.substr(value_pos, value_len))});
    index_ = next;
  }
  void add(TokenType type) { add(type, next_index_, index_, next_index_ - index_); }

  // Returns false under the strict policy, with error_ set, and the caller must stop. Under the
  // lenient policy it records one code point as invalid_char, continues at next and returns true.
  bool tokenizing_error(std::size_t next, std::size_t value_pos) {
    if (policy_ == TokenizePolicy::strict) {
      error_ = "invalid pattern syntax at position " + std::to_string(value_pos);
      return false;
    }
    add(TokenType::invalid_char, next, value_pos, 1);
    return true;
  }

  // Reads the longest name after a colon. In ":id/" the name starts at 1 and the slash at 3 is
  // refused, so the value is "id" and scanning resumes at the slash. A colon with no name after it
  // is an error; when lenient, only the colon is consumed.
  bool name() {
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      next_index_ = name_position;
      const char32_t c = next_code_point();
      if (!is_valid_name_code_point(c, name_position == name_start)) break;
      name_position = next_index_;
    }
    if (name_position <= name_start) return tokenizing_error(name_start, index_);
    add(TokenType::name, name_position, name_start, name_position - name_start);
    return true;
  }

  // Reads a parenthesised regexp up to its matching bracket. Depth starts at 1 for the bracket
  // already consumed. On failure a lenient scan resumes right after that bracket, so the contents
  // are tokenized as ordinary pattern text.
  bool regexp() {
    int depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    bool failed = false;
    while (position < input_.size()) {
      next_index_ = position;
      const char32_t c = next_code_point();
      // Regexp text must be ASCII, and a leading "?" is refused, so the outer bracket can't be
      // turned into a special group such as "(?:".
      if (!is_ascii(c) || (position == start && c == '?')) {
        failed = true;
        break;
      }
      // The escaped code point is skipped together with its backslash, so "\)" doesn't close the
      // group and "\(" doesn't deepen it.
      if (c == '\\') {
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        if (!is_ascii(next_code_point())) {
          failed = true;
          break;
        }
        position = next_index_;
        continue;
      }
      if (c == ')') {
        --depth;
        if (depth == 0) {
          position = next_index_;
          break;
        }
      } else if (c == '(') {
        ++depth;
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        const std::size_t temporary = next_index_;
        // Groups inside a regexp must not capture: "(" needs "?" after it.
        if (next_code_point() != '?') {
          failed = true;
          break;
        }
        // Steps back so that the "?" just peeked at is read again, and checked, by the next pass
        // of the loop.
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (failed) return tokenizing_error(start, index_);
    if (depth != 0) return tokenizing_error(start, index_);
    // Position is one past the closing bracket, so that bracket is subtracted too: "(ab)" at 0 has
    // start 1 and position 4, giving length 2. "()" gives 0 and is refused.
    const std::size_t length = position - start - 1;
    if (length == 0) return tokenizing_error(start, index_);
    add(TokenType::regexp, position, start, length);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  // Start of the token being read; next_index_ is the lookahead just past the last code point
  // read.
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  std::string error_;
};

std::u32string escape_regexp_string(std::u32string_view input) {
  std::u32string out;
  for (char32_t c : input) {
    if (std::u32string_view(U".+*?^${}()[]|/\\").find(c) != std::u32string_view::npos) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

// With the delimiter "/" this is "[^\/]+?", a shortest run without a slash. An empty delimiter
// leaves "[^]+?", which in ECMAScript syntax accepts any character.
std::u32string segment_wildcard_regexp(const Options& options) {
  return U"[^" + escape_regexp_string(options.delimiter) + U"]+?";
}

std::u32string_view modifier_string(Modifier m) {
  switch (m) {
    case Modifier::optional:
      return U"?";
    case Modifier::zero_or_more:
      return U"*";
    case Modifier::one_or_more:
      return U"+";
    case Modifier::none:
      break;
  }
  return U"";
}

bool starts_with_digit(std::u32string_view s) {
  return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

// Keeps references to the options and the callback, so both must outlive the parser. The token
// list doesn't change after construction, which keeps the pointers returned by the try_consume
// methods valid.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  std::expected<std::vector<Part>, std::string> run() {
    while (index_ < tokens_.size()) {
      // The character is taken before knowing whether it is a prefix. In "/:id" the slash belongs
      // to the name that follows; if no name, regexp or wildcard follows, the same token is used
      // below as fixed text.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::u32string prefix = char_token != nullptr ? char_token->value : U"";
        // Only the configured prefix is attached to a group without braces. With prefix "/", the
        // "a" in "a:id" becomes fixed text of its own, so a modifier on the group doesn't repeat
        // it.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_ += prefix;
          prefix.clear();
        }
        if (!flush_pending()) return std::unexpected(error_);
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, U"", modifier)) {
          return std::unexpected(error_);
        }
        continue;
      }
      const Token* fixed =
          char_token != nullptr ? char_token : try_consume(TokenType::escaped_char);
      if (fixed != nullptr) {
        pending_ += fixed->value;
        continue;
      }
      if (try_consume(TokenType::open) != nullptr) {
        // In a group without name or regexp this call takes all the text, as in "{abc}", so the
        // suffix is empty and add_part() need only look at the prefix.
        const std::u32string prefix = consume_text();
        const Token* group_name = try_consume(TokenType::name);
        const Token* group_regexp = try_consume_regexp_or_wildcard(group_name);
        const std::u32string suffix = consume_text();
        if (try_consume(TokenType::close) == nullptr) return std::unexpected(syntax_error());
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, group_name, group_regexp, suffix, modifier)) {
          return std::unexpected(error_);
        }
        continue;
      }
      // What remains must be the end token; consuming it moves index_ past the list and stops the
      // loop. A stray "}" or a modifier with nothing to modify arrives here and is a syntax error.
      if (!flush_pending()) return std::unexpected(error_);
      if (try_consume(TokenType::end) == nullptr) return std::unexpected(syntax_error());
    }
    return std::move(parts_);
  }

 private:
  std::string syntax_error() const {
    return "invalid pattern syntax near position " +
           std::to_string(tokens_[std::min(index_, tokens_.size() - 1)].index);
  }

  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* t = try_consume(TokenType::other_modifier);
    return t != nullptr ? t : try_consume(TokenType::asterisk);
  }
  // An asterisk counts as a wildcard only when no name precedes it. In ":id*" it is left for
  // try_consume_modifier().
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (name_token == nullptr && t == nullptr) t = try_consume(TokenType::asterisk);
    return t;
  }
  std::u32string consume_text() {
    std::u32string result;
    while (true) {
      const Token* t = try_consume(TokenType::character);
      if (t == nullptr) t = try_consume(TokenType::escaped_char);
      if (t == nullptr) break;
      result += t->value;
    }
    return result;
  }

  // Returns nothing when the callback rejects the text, with its message kept in error_ for run()
  // to return.
  std::optional<std::u32string> encode(std::u32string_view text) {
    auto encoded = encode_(text);
    if (!encoded) {
      error_ = encoded.error();
      return std::nullopt;
    }
    return std::move(*encoded);
  }

  // Encodes the collected literal text as one piece, so the callback sees a whole run and not
  // single code points. Must run before a later part is appended, or the text would end up behind
  // it.
  bool flush_pending() {
    if (pending_.empty()) return true;
    auto encoded = encode(pending_);
    pending_.clear();
    if (!encoded) return false;
    parts_.push_back({PartType::fixed_text, std::move(*encoded), Modifier::none, {}, {}, {}});
    return true;
  }

  // Appends the part for one group, or adds its text to pending_. Returns false with error_ set
  // when encoding fails or a name is repeated.
  bool add_part(const std::u32string& prefix, const Token* name_token, const Token* regexp_token,
                const std::u32string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token != nullptr) {
      const char32_t m = modifier_token->value[0];
      modifier = m == '?'   ? Modifier::optional
                 : m == '*' ? Modifier::zero_or_more
                            : Modifier::one_or_more;
    }
    // Braces around plain text without a modifier mean nothing, so "x{ab}y" ends up as the single
    // fixed text "xaby".
    if (name_token == nullptr && regexp_token == nullptr && modifier == Modifier::none) {
      pending_ += prefix;
      return true;
    }
    if (!flush_pending()) return false;
    if (name_token == nullptr && regexp_token == nullptr) {
      // An empty group with a modifier, such as "{}?", matches nothing and leaves no part.
      if (prefix.empty()) return true;
      auto encoded = encode(prefix);
      if (!encoded) return false;
      parts_.push_back({PartType::fixed_text, std::move(*encoded), modifier, {}, {}, {}});
      return true;
    }
    std::u32string regexp_value;
    if (regexp_token == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_token->type == TokenType::asterisk) {
      regexp_value = FULL_WILDCARD;
    } else {
      regexp_value = regexp_token->value;
    }
    // Compares text, not token types, so a regexp spelled exactly like a wildcard becomes that
    // wildcard. The value is then cleared because the generators rebuild it from the part type.
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == FULL_WILDCARD) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::u32string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      for (char c : std::to_string(next_numeric_name_++))
        name.push_back(static_cast<char32_t>(c));
    }
    // Fixed text parts have an empty name and can't match here, since the name being added is
    // never empty.
    if (std::any_of(parts_.begin(), parts_.end(), [&](const Part& p) { return p.name == name; })) {
      error_ = "duplicate group name in pattern";
      return false;
    }
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix) return false;
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix) return false;
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                      std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return true;
  }

  std::vector<Token> tokens_;
  const Options& options_;
  const EncodingCallback& encode_;
  std::u32string segment_wildcard_;
  std::vector<Part> parts_;
  // Literal text not yet encoded; emptied by flush_pending().
  std::u32string pending_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
  std::string error_;
};

}  // namespace

// The two code points accepted by number are the zero width non-joiner and joiner, allowed only
// after the first position. An underscore needs no test there because ID_Continue includes it.
bool is_valid_name_code_point(char32_t cp, bool first) {
  if (first) return cp == '$' || cp == '_' || unicode::is_id_start(cp);
  return cp == '$' || cp == 0x200C || cp == 0x200D || unicode::is_id_continue(cp);
}

std::u32string escape_pattern_string(std::u32string_view input) {
  std::u32string out;
  for (char32_t c : input) {
    if (std::u32string_view(U"+*?:{}()\\").find(c) != std::u32string_view::npos) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

std::expected<std::vector<Token>, std::string> tokenize(std::u32string_view input,
                                                        TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::u32string_view input,
                                                                   const Options& options,
                                                                   const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Each part other than fixed text pushes its name and opens one capturing group here, in the same
// order; the helper groups are all "(?:". With "/" as delimiter and prefix, "/books/:id" gives
// "^\/books(?:\/([^\/]+?))$".
RegexAndNames generate_regex(const std::vector<Part>& parts, const Options& options) {
  RegexAndNames out;
  std::u32string& r = out.regex;
  r = U"^";
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        r += escape_regexp_string(part.value);
      } else {
        r += U"(?:" + escape_regexp_string(part.value) + U")";
        r += modifier_string(part.modifier);
      }
      continue;
    }
    out.names.push_back(part.name);
    std::u32string value = part.value;
    if (part.type == PartType::segment_wildcard) value = segment_wildcard_regexp(options);
    if (part.type == PartType::full_wildcard) value = FULL_WILDCARD;
    const std::u32string_view mod = modifier_string(part.modifier);
    const bool single = part.modifier == Modifier::none || part.modifier == Modifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        r += U"(" + value + U")";
        r += mod;
      } else {
        // The repetition sits inside the capture, so the group returns the whole repeated text and
        // not just its last round.
        r += U"((?:" + value + U")";
        r += mod;
        r += U")";
      }
      continue;
    }
    const std::u32string prefix = escape_regexp_string(part.prefix);
    const std::u32string suffix = escape_regexp_string(part.suffix);
    if (single) {
      r += U"(?:" + prefix + U"(" + value + U")" + suffix + U")";
      r += mod;
      continue;
    }
    // Repeats are joined by suffix plus prefix inside the capture, while the outermost pair stays
    // outside. For "/:p+" the input "/a/b" therefore captures "a/b". This form needs at least one
    // round, so zero_or_more makes the whole of it optional.
    r += U"(?:" + prefix + U"((?:" + value + U")(?:" + suffix + prefix + U"(?:" + value + U"))*)" +
         suffix + U")";
    if (part.modifier == Modifier::zero_or_more) r += U"?";
  }
  r += U"$";
  return out;
}

// Writes the parts in a short form that parses back to the same structure. Braces are added where
// neighbouring text would otherwise be read as part of a group.
std::u32string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::u32string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    const std::u32string_view mod = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += U"{" + escape_pattern_string(part.value) + U"}";
        result += mod;
      }
      continue;
    }
    // A name starting with a digit was generated by the parser and isn't written out.
    const bool custom_name = !starts_with_digit(part.name);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare name would swallow what follows it: "{:id}x" without braces reads as the name "idx",
    // and an unnamed "(...)" right after ":id" would become that name's regexp.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next != nullptr && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping = !next->value.empty() && is_valid_name_code_point(next->value[0], false);
      } else {
        needs_grouping = starts_with_digit(next->name);
      }
    }
    // Fixed text ending in the prefix code point would lose it to this group: "/{:id}" has no
    // prefix on the group, but "/:id" does.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
        previous->type == PartType::fixed_text && !previous->value.empty() &&
        std::u32string_view(&previous->value.back(), 1) == options.prefix) {
      needs_grouping = true;
    }
    if (needs_grouping) result += U"{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += U":" + part.name;
    if (part.type == PartType::regexp) {
      result += U"(" + part.value + U")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += U"(" + segment_wildcard_regexp(options) + U")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare "*" is written only where it can't be taken for a modifier of the preceding group.
      // After an unmodified group, or after this part's own name, "(.*)" is needed.
      if (!custom_name &&
          (previous == nullptr || previous->type == PartType::fixed_text ||
           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
        result += U"*";
      } else {
        result += U"(.*)";
      }
    }
    // The backslash ends the name: with suffix "s", "{:ids}" would name the group "ids", while
    // "{:id\s}" keeps them apart. A name code point isn't escaped by escape_pattern_string(), so
    // no double backslash arises.
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(part.suffix[0], false)) {
      result += U"\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += U"}";
    // Goes after the closing brace, so it applies to prefix and suffix too.
    result += mod;
  }
  return result;
}

}  // namespace hostkit::url::pattern
