/*
 * Compiles a wildcard pattern into tokens and tests text against them. compile works on decoded
 * code points, so a class can hold characters of any length in UTF-8; matches keeps byte positions
 * in the text, decodes one character at a time and asks token_matches about each token except the
 * star, which it handles itself.
 */
#include "framework/url/glob_pattern.h"

#include <algorithm>

#include "base/utf8.h"

namespace hostkit::url {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  std::u32string cps;
  for (std::size_t i = 0; i < pattern.size();)
    cps.push_back(base::decode_utf8(pattern, i));

  GlobPattern glob;
  glob.text_ = pattern;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == '*') {
      // Consecutive stars mean the same as one.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::any_run) {
        glob.tokens_.emplace_back(Kind::any_run);
      }
    } else if (c == '?') {
      glob.tokens_.emplace_back(Kind::any_one);
    } else if (c == '[') {
      // There is no escape character, so a class such as [*] is the way to match a star itself.
      Token token(Kind::class_set);
      std::size_t j = i + 1;
      if (j < cps.size() && cps[j] == '!') {
        token.negated = true;
        ++j;
      }
      // A "]" right after the opening (or after "!") is a member, not the end.
      const std::size_t first_member = j;
      for (; j < cps.size() && (cps[j] != ']' || j == first_member); ++j) {
        // A "-" makes a range only between two members: [a-z] is one range, while in [a-] the "-"
        // stands for itself.
        if (j + 2 < cps.size() && cps[j + 1] == '-' && cps[j + 2] != ']') {
          if (cps[j + 2] < cps[j]) {
            return std::unexpected("invalid range in wildcard pattern \"" + std::string(pattern) +
                                   "\"");
          }
          token.ranges.push_back({cps[j], cps[j + 2]});
          j += 2;
        } else {
          token.ranges.push_back({cps[j], cps[j]});
        }
      }
      // Also reached by [] and [!], whose "]" counts as a member.
      if (j >= cps.size()) {
        return std::unexpected("unclosed \"[\" in wildcard pattern \"" + std::string(pattern) +
                               "\"");
      }
      glob.tokens_.push_back(std::move(token));
      i = j;
    } else {
      glob.tokens_.emplace_back(Kind::literal, c);
    }
  }
  return glob;
}

bool GlobPattern::token_matches(const Token& token, char32_t cp) const {
  switch (token.kind) {
    case Kind::literal:
      return token.literal == cp;
    case Kind::any_one:
      return true;
    case Kind::class_set: {
      const bool in = std::any_of(token.ranges.begin(), token.ranges.end(),
                                  [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
      return in != token.negated;
    }
    case Kind::any_run:
      break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  // Greedy matching that backtracks only to the most recent star: enough because a star
  // matches any run, so an earlier star never needs to take more.
  std::size_t t = 0;
  std::size_t pos = 0;
  std::size_t star_token = std::string::npos;
  std::size_t star_pos = 0;
  while (true) {
    if (t < tokens_.size() && tokens_[t].kind == Kind::any_run) {
      star_token = t++;
      star_pos = pos;
      continue;
    }
    if (pos == text.size()) {
      if (t == tokens_.size()) return true;
    } else if (t < tokens_.size()) {
      std::size_t next = pos;
      const char32_t cp = base::decode_utf8(text, next);
      if (token_matches(tokens_[t], cp)) {
        ++t;
        pos = next;
        continue;
      }
    }
    // After a mismatch the star takes one more character. For *ab against aab, the first try
    // matches a, fails on the second a, moves star_pos to 1 and then matches ab. Without a star,
    // or once it has taken all the text, nothing is left to try.
    if (star_token == std::string::npos || star_pos == text.size()) return false;
    base::decode_utf8(text, star_pos);
    t = star_token + 1;
    pos = star_pos;
  }
}

}  // namespace hostkit::url
