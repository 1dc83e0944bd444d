// URL Pattern construction and matching. The input is up to three lines: the pattern's string
// form, a base URL (an empty line for none) and a URL to match.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "framework/url/url.h"
#include "framework/url/url_pattern.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::require;
using hostkit::url::Component;
using hostkit::url::COMPONENT_COUNT;
using hostkit::url::Url;
using hostkit::url::UrlPattern;
using hostkit::url::UrlPatternInit;
using hostkit::url::UrlPatternOptions;

// Cuts the first line off `text`; the whole text when there is no line break.
std::string_view take_line(std::string_view& text) {
  const std::size_t newline = text.find('\n');
  const std::string_view line = text.substr(0, newline);
  text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  return line;
}

void check_matching(const UrlPattern& pattern, std::string_view url_text,
                    std::optional<std::string_view> base_text) {
  const auto result = pattern.exec(url_text, base_text);
  std::optional<Url> base;
  if (base_text) {
    auto parsed = Url::parse(*base_text);
    if (!parsed) {
      require(!result, "a match against a URL whose base does not parse");
      return;
    }
    base = std::move(*parsed);
  }
  const auto url = Url::parse(url_text, base ? &*base : nullptr);
  if (!url) {
    require(!result, "a match against text that is not a URL");
    return;
  }
  require(pattern.matches(*url) == result.has_value(), "matches() and exec() disagree");
  require(pattern.exec(*url).has_value() == result.has_value(),
          "exec() of a URL and of its text disagree");

  // The same URL given component by component. The components are canonicalised again as
  // parts of a special URL, which leaves a special URL's parts as they are but not those of
  // other URLs (an opaque host keeps its case, a query its "'").
  if (!url->is_special()) return;
  UrlPatternInit init;
  init[Component::protocol] = std::string(url->scheme());
  init[Component::username] = std::string(url->username());
  init[Component::password] = std::string(url->password());
  init[Component::hostname] = std::string(url->host());
  init[Component::port] = url->port() ? std::to_string(*url->port()) : std::string();
  init[Component::pathname] = std::string(url->path());
  // A leading "?" or "#" of these two is taken as the delimiter, so it is always given: a query
  // that itself starts with "?" keeps it.
  init[Component::search] = "?" + std::string(url->query().value_or(""));
  init[Component::hash] = "#" + std::string(url->fragment().value_or(""));
  require(pattern.exec(init).has_value() == result.has_value(),
          "exec() of a URL and of its components disagree");
}

void check_pattern(std::string_view text, std::optional<std::string_view> base,
                   std::optional<std::string_view> url, UrlPatternOptions options) {
  const auto pattern = UrlPattern::create(text, base, options);
  if (!pattern) {
    require(!pattern.error().empty(), "a refusal without a reason");
    return;
  }
  // The normalised component patterns are patterns themselves. (They need not normalise to
  // themselves: a port such as "80 " is compared with the default port before it is
  // canonicalised, so it stays "80" once and becomes "" the next time.)
  UrlPatternInit init;
  for (std::size_t i = 0; i < COMPONENT_COUNT; ++i) {
    init.components[i] = pattern->component_pattern(static_cast<Component>(i));
  }
  const auto again = UrlPattern::create(init, options);
  require(again.has_value(), "the normalised components do not build a pattern");
  if (url) check_matching(*pattern, *url, base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  const std::string_view text = take_line(rest);
  const bool has_base_line = !rest.empty();
  const std::string_view base_line = take_line(rest);
  const std::optional<std::string_view> base =
      has_base_line && !base_line.empty() ? std::optional(base_line) : std::nullopt;
  const std::optional<std::string_view> url =
      rest.empty() ? std::nullopt : std::optional(take_line(rest));

  for (const bool ignore_case : {false, true}) {
    check_pattern(text, base, url, UrlPatternOptions{ignore_case});
  }
  // The reading of the permission grants.
  const auto grant = UrlPattern::compile(text);
  if (grant && url) check_matching(*grant, *url, std::nullopt);
  return 0;
}
