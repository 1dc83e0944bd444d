#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit::url {

// The regular expressions that URL patterns compile to: the ECMAScript syntax in its Unicode
// mode, run by a backtracking matcher over code points. Supported: alternation, groups
// (capturing and "(?:"), look-ahead and look-behind, greedy and lazy quantifiers including
// "{n,m}", classes with ranges, ".", "^", "$", "\b", "\B", the class escapes \d \w \s and their
// negations, and the character escapes. Not supported (a compile error): back-references,
// named groups, Unicode property escapes and the set notation of the "v" flag.
// Case-insensitive matching folds ASCII letters only.
class PatternRegex {
 public:
  static std::expected<PatternRegex, std::string> compile(std::u32string_view pattern,
                                                          bool ignore_case);

  // Matches the whole of `input` only if the expression is anchored with ^ and $, as URL
  // pattern expressions always are. Returns the capture groups (1..n) or nothing when there
  // is no match; a group that took no part is nullopt.
  std::optional<std::vector<std::optional<std::u32string>>> exec(std::u32string_view input) const;
  bool test(std::u32string_view input) const { return exec(input).has_value(); }

  std::size_t group_count() const { return group_count_; }

  struct Node;

 private:
  std::shared_ptr<const Node> root_;
  std::size_t group_count_ = 0;
  bool ignore_case_ = false;
};

}  // namespace hostkit::url
