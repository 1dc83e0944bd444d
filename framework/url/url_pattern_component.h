#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/url/pattern_regex.h"
#include "framework/url/url_pattern_parser.h"

namespace hostkit::url::pattern {

std::u32string to_utf32(std::string_view text);
std::string to_utf8(std::u32string_view text);

// The captured groups of one component's match, by name; nullopt for a group that took no
// part in the match.
using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One compiled component of a URL pattern.
class PatternComponent {
 public:
  using Canonicalizer = std::expected<std::string, std::string> (*)(std::string_view);

  static std::expected<PatternComponent, std::string> compile(std::string_view input,
                                                              Canonicalizer canonicalize,
                                                              const Options& options);

  const std::string& pattern_string() const { return pattern_string_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }
  bool matches(std::string_view input) const;
  std::optional<Groups> exec(std::string_view input) const;

 private:
  std::string pattern_string_;
  PatternRegex regex_;
  std::vector<std::string> names_;
  bool has_regexp_groups_ = false;
};

// True when the protocol component matches one of the special schemes.
bool matches_a_special_scheme(const PatternComponent& protocol);

}  // namespace hostkit::url::pattern
