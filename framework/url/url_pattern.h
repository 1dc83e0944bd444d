#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/url/url.h"
#include "framework/url/url_pattern_component.h"
#include "framework/url/url_pattern_init.h"

namespace hostkit::url {

struct UrlPatternOptions {
  bool ignore_case = false;
};

// The result of matching: per component, the text matched and its groups.
struct UrlPatternComponentResult {
  std::string input;
  pattern::Groups groups;
};
using UrlPatternResult = std::array<UrlPatternComponentResult, COMPONENT_COUNT>;

// A URL pattern of the URL Pattern standard: eight components, each a pattern such as
// "/app/:id" or "*", matched against the components of a URL.
class UrlPattern {
 public:
  // The reading the permission grants use: the string form of the standard, where a search
  // or hash that the text leaves out or leaves empty is the wildcard "*", and so is a
  // pathname that is missing, empty or "/". "https://chat.kivo.ai/*" admits https pages of
  // that host on its default port, with any path, query, fragment and credentials.
  static std::expected<UrlPattern, std::string> compile(std::string_view pattern);

  // The standard's constructor from the string form, with an optional base URL.
  static std::expected<UrlPattern, std::string> create(std::string_view pattern,
                                                       std::optional<std::string_view> base_url,
                                                       UrlPatternOptions options = {});
  // The standard's constructor from components.
  static std::expected<UrlPattern, std::string> create(const UrlPatternInit& init,
                                                       UrlPatternOptions options = {});

  bool matches(const Url& url) const;
  // False for input that does not parse as an absolute URL.
  bool matches(std::string_view url) const;

  // The standard's exec(): nothing when there is no match (or the input is not a URL).
  std::optional<UrlPatternResult> exec(const Url& url) const;
  std::optional<UrlPatternResult> exec(std::string_view url,
                                       std::optional<std::string_view> base_url = {}) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalised pattern text of a component ("https", "*", "/app/:id").
  const std::string& component_pattern(Component c) const {
    return components_[static_cast<std::size_t>(c)].pattern_string();
  }
  bool has_regexp_groups() const;
  const std::string& text() const { return text_; }

 private:
  static std::expected<UrlPattern, std::string> from_init(UrlPatternInit init,
                                                          UrlPatternOptions options);
  std::optional<UrlPatternResult> match_components(
      const std::array<std::string, COMPONENT_COUNT>& values) const;

  std::array<pattern::PatternComponent, COMPONENT_COUNT> components_;
  std::string text_;
};

}  // namespace hostkit::url
