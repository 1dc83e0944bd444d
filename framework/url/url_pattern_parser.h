#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit::url::pattern {

// The pattern syntax of the URL Pattern standard: tokenizer, part list, and the two texts
// made from a part list (the regular expression and the normalised pattern string).
// Texts are code points.

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_char,
  other_modifier,
  asterisk,
  end,
  invalid_char,
};

struct Token {
  TokenType type;
  std::size_t index;  // where the token starts in the input
  std::u32string value;
};

enum class TokenizePolicy { strict, lenient };

std::expected<std::vector<Token>, std::string> tokenize(std::u32string_view input,
                                                        TokenizePolicy policy);

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type;
  std::u32string value;
  Modifier modifier = Modifier::none;
  std::u32string name;
  std::u32string prefix;
  std::u32string suffix;
};

struct Options {
  std::u32string delimiter;  // one code point or empty
  std::u32string prefix;     // one code point or empty
  bool ignore_case = false;
};

// Canonicalises literal text of a component; an error rejects the pattern.
using EncodingCallback =
    std::function<std::expected<std::u32string, std::string>(std::u32string_view)>;

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::u32string_view input,
                                                                   const Options& options,
                                                                   const EncodingCallback& encode);

struct RegexAndNames {
  std::u32string regex;
  std::vector<std::u32string> names;
};

RegexAndNames generate_regex(const std::vector<Part>& parts, const Options& options);
std::u32string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

std::u32string escape_pattern_string(std::u32string_view input);
bool is_valid_name_code_point(char32_t cp, bool first);

}  // namespace hostkit::url::pattern
