#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit::url {

// A shell-style wildcard pattern for labels: "*" matches any run of characters (also none),
// "?" exactly one, "[abc]", "[a-z]" and "[!a-z]" one of (or none of) a class. Every other
// character matches itself only, so a pattern without these matches just its own text.
class GlobPattern {
 public:
  static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  enum class Kind { literal, any_one, any_run, class_set };
  struct Token {
    explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}
    Kind kind;
    char32_t literal;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool token_matches(const Token& token, char32_t cp) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace hostkit::url
