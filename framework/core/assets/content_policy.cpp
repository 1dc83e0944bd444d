/*
 * Turns the text of a content policy into an ordered list of directives and back again. Parsing
 * cuts at semicolons, then at white space; writing joins the pieces with single separators, so
 * order survives but original spacing does not. Names and sources are not checked, and a repeated
 * directive stays a separate entry.
 */
#include "framework/core/assets/content_policy.h"

namespace hostkit {
namespace {

bool is_policy_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Splits on policy white space, skipping empty pieces.
std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_policy_space(text[i]))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_policy_space(text[i]))
      ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

}  // namespace

// The match is exact, case included, and the first of several equal names wins. The pointer goes
// stale once a directive is added.
ContentPolicyDirective* ContentPolicy::find(std::string_view name) {
  for (auto& directive : directives) {
    if (directive.name == name) return &directive;
  }
  return nullptr;
}

ContentPolicyDirective& ContentPolicy::get_or_add(std::string_view name) {
  if (auto* directive = find(name)) return *directive;
  directives.push_back(ContentPolicyDirective{std::string(name), {}});
  return directives.back();
}

ContentPolicy parse_content_policy(std::string_view text) {
  ContentPolicy policy;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view piece = text.substr(0, end);
    // The last piece has no semicolon, so the text is emptied to end the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    auto tokens = split_tokens(piece);
    if (tokens.empty()) continue;
    ContentPolicyDirective directive{std::string(tokens.front()), {}};
    for (std::size_t i = 1; i < tokens.size(); ++i)
      directive.sources.emplace_back(tokens[i]);
    policy.directives.push_back(std::move(directive));
  }
  return policy;
}

std::string write_content_policy(const ContentPolicy& policy) {
  std::string out;
  for (const auto& directive : policy.directives) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

}  // namespace hostkit
