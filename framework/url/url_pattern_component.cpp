/*
 * Turns the pattern text of one URL component into a regular expression and runs it. Text arrives
 * and leaves as UTF-8 but is parsed and matched as UTF-32, so both directions pass through the
 * converters here. compile() stores the regex with its group names, and exec() later pairs those
 * names with the captures by position.
 */
#include "framework/url/url_pattern_component.h"

#include <algorithm>

#include "base/utf8.h"

namespace hostkit::url::pattern {

// decode_utf8 moves i forward itself, hence the loop without an increment. A code point takes at
// least one byte, so the reserved size suffices for valid text.
std::u32string to_utf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
    out.push_back(base::decode_utf8(text, i));
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text)
    base::append_utf8(out, c);
  return out;
}

std::expected<PatternComponent, std::string> PatternComponent::compile(std::string_view input,
                                                                       Canonicalizer canonicalize,
                                                                       const Options& options) {
  // The pattern parser calls this on literal text, so canonicalisation does not touch the pattern
  // syntax. A canonicaliser's error ends the whole compilation.
  const EncodingCallback encode =
      [canonicalize](std::u32string_view text) -> std::expected<std::u32string, std::string> {
    auto result = canonicalize(to_utf8(text));
    if (!result) return std::unexpected(result.error());
    return to_utf32(*result);
  };
  auto parts = parse_pattern_string(to_utf32(input), options, encode);
  if (!parts) return std::unexpected(parts.error());
  const RegexAndNames generated = generate_regex(*parts, options);
  auto regex = PatternRegex::compile(generated.regex, options.ignore_case);
  if (!regex) return std::unexpected(regex.error());
  PatternComponent component;
  component.regex_ = std::move(*regex);
  // Rebuilt from the parsed parts, so it shows the normalised pattern and not the caller's
  // spelling.
  component.pattern_string_ = to_utf8(generate_pattern_string(*parts, options));
  for (const auto& name : generated.names)
    component.names_.push_back(to_utf8(name));
  component.has_regexp_groups_ = std::any_of(
      parts->begin(), parts->end(), [](const Part& p) { return p.type == PartType::regexp; });
  return component;
}

bool PatternComponent::matches(std::string_view input) const {
  return regex_.test(to_utf32(input));
}

std::optional<Groups> PatternComponent::exec(std::string_view input) const {
  auto captured = regex_.exec(to_utf32(input));
  if (!captured) return std::nullopt;
  Groups groups;
  // Name i belongs to capture i, and the shorter list sets the limit. A group that took no part
  // keeps its name with nullopt, which differs from one that captured "".
  for (std::size_t i = 0; i < names_.size() && i < captured->size(); ++i) {
    const auto& value = (*captured)[i];
    groups.emplace_back(names_[i], value ? std::optional(to_utf8(*value)) : std::nullopt);
  }
  return groups;
}

// Tries each special scheme as input, so one hit is enough: "http*" gives true through "http",
// while "data" gives false.
bool matches_a_special_scheme(const PatternComponent& protocol) {
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.matches(scheme)) return true;
  }
  return false;
}

}  // namespace hostkit::url::pattern
