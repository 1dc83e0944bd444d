/*
 * Compiles URL patterns and matches URLs against them. Pattern text is split into an init by
 * parse_constructor_string, and from_init then fills the gaps and compiles eight
 * PatternComponents, indexed by the numeric value of Component. For matching, a URL is broken into
 * eight strings in that same order, and component i is tested against string i, so the order must
 * agree everywhere. A URL matches only when all eight components do. Errors are returned as text
 * while compiling, but while matching they simply count as no match.
 */
#include "framework/url/url_pattern.h"

#include <algorithm>

#include "framework/url/url_record.h"

namespace hostkit::url {
namespace {

using pattern::Options;
using pattern::PatternComponent;

constexpr std::array<Component, COMPONENT_COUNT> ALL_COMPONENTS = {
    Component::protocol, Component::username, Component::password, Component::hostname,
    Component::port,     Component::pathname, Component::search,   Component::hash};

// Canonicalizer is a pointer to a function with one parameter, while canonicalize_port also takes
// a protocol, so this wrapper gives it the shape compile() needs.
std::expected<std::string, std::string> port_without_protocol(std::string_view value) {
  return pattern::canonicalize_port(value);
}

// emplace() rather than assigning a literal: GCC 12 warns falsely (-Wrestrict) on the latter
// in optimised builds.
void set_wildcard(std::optional<std::string>& component) {
  component.emplace(1, '*');
}

// Looks only at the start of the pattern, for a bracket that is bare, opens a group or is escaped:
// "[::1]", "{[::1]}" and "\[::1]" all qualify. from_init uses the answer to pick a hostname
// canonicaliser that checks single characters and so also accepts pieces of an address.
bool is_ipv6_pattern(std::string_view input) {
  return (!input.empty() && input[0] == '[') || input.starts_with("{[") || input.starts_with("\\[");
}

// The order must follow the values of Component, because matches() and match_components() pair
// these strings with components_ by index. A missing port, query or fragment becomes the empty
// string, so a pattern can't tell a missing query from an empty one.
std::array<std::string, COMPONENT_COUNT> components_of(const Url& url) {
  return {std::string(url.scheme()),
          std::string(url.username()),
          std::string(url.password()),
          std::string(url.host()),
          url.port() ? std::to_string(*url.port()) : std::string(),
          std::string(url.path()),
          std::string(url.query().value_or("")),
          std::string(url.fragment().value_or(""))};
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
  auto init = pattern::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  if (!(*init)[Component::protocol]) {
    return std::unexpected("URL pattern \"" + std::string(text) + "\" names no scheme");
  }
  for (Component c : {Component::search, Component::hash}) {
    if (!(*init)[c] || (*init)[c]->empty()) set_wildcard((*init)[c]);
  }
  auto& pathname = (*init)[Component::pathname];
  if (!pathname || pathname->empty() || *pathname == "/") set_wildcard(pathname);
  auto compiled = from_init(std::move(*init), {});
  if (compiled) compiled->text_ = text;
  return compiled;
}

std::expected<UrlPattern, std::string> UrlPattern::create(std::string_view text,
                                                          std::optional<std::string_view> base_url,
                                                          UrlPatternOptions options) {
  auto init = pattern::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  // Without a scheme in the text the protocol stays unset, and process_init can then take it only
  // from a base URL.
  if (!base_url && !(*init)[Component::protocol]) {
    return std::unexpected("relative URL pattern without a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  auto compiled = from_init(std::move(*init), options);
  if (compiled) compiled->text_ = text;
  return compiled;
}

std::expected<UrlPattern, std::string> UrlPattern::create(const UrlPatternInit& init,
                                                          UrlPatternOptions options) {
  return from_init(init, options);
}

// Shared last step of compile() and both create() overloads. It leaves text_ empty; the callers
// that started from a string set it afterwards.
std::expected<UrlPattern, std::string> UrlPattern::from_init(UrlPatternInit init,
                                                             UrlPatternOptions options) {
  // In pattern mode the values come back without canonicalisation, since they may hold pattern
  // syntax. PatternComponent::compile later canonicalises their literal parts.
  auto processed = pattern::process_init(init, pattern::InitType::pattern);
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& p = *processed;
  // After this loop each component has a value, which the dereferences below rely on.
  for (Component c : ALL_COMPONENTS) {
    if (!p[c]) set_wildcard(p[c]);
  }
  // URL parsing drops a default port, so "https" with "443" has to become the empty port or it
  // would match no parsed URL. The comparison is on the pattern text itself.
  if (const auto port = default_port(*p[Component::protocol]);
      port && *p[Component::port] == std::to_string(*port)) {
    p[Component::port].emplace();
  }

  // The delimiter bounds what a named group can take: in a pathname, "/app/:id" matches "/app/7"
  // but not "/app/7/x", and in a hostname a group stops at a dot. The other components have no
  // delimiter.
  Options plain;
  plain.ignore_case = options.ignore_case;
  Options hostname_options = plain;
  hostname_options.delimiter = U".";
  Options pathname_options = plain;
  pathname_options.delimiter = U"/";
  pathname_options.prefix = U"/";

  UrlPattern result;
  auto compile_into = [&](Component c, PatternComponent::Canonicalizer canonicalize,
                          const Options& component_options) -> std::expected<void, std::string> {
    auto component = PatternComponent::compile(*p[c], canonicalize, component_options);
    if (!component) return std::unexpected(component.error());
    result.components_[static_cast<std::size_t>(c)] = std::move(*component);
    return {};
  };
  // The protocol has to be compiled first, because the pathname step below queries its compiled
  // form. Each later step runs only while ok holds success, so the first error is the one
  // returned.
  std::expected<void, std::string> ok =
      compile_into(Component::protocol, pattern::canonicalize_protocol, plain);
  if (ok) ok = compile_into(Component::username, pattern::canonicalize_username, plain);
  if (ok) ok = compile_into(Component::password, pattern::canonicalize_password, plain);
  if (ok) {
    ok = compile_into(Component::hostname,
                      is_ipv6_pattern(*p[Component::hostname]) ? pattern::canonicalize_ipv6_hostname
                                                               : pattern::canonicalize_hostname,
                      hostname_options);
  }
  if (ok) ok = compile_into(Component::port, port_without_protocol, plain);
  if (ok) {
    // The compiled protocol is tested, not its text, so "http*" counts as special because it
    // matches "http". A pattern such as "data" gets an opaque pathname, in which "/" has no
    // special role.
    const bool special = pattern::matches_a_special_scheme(result.components_[0]);
    ok = special
             ? compile_into(Component::pathname, pattern::canonicalize_pathname, pathname_options)
             : compile_into(Component::pathname, pattern::canonicalize_opaque_pathname, plain);
  }
  if (ok) ok = compile_into(Component::search, pattern::canonicalize_search, plain);
  if (ok) ok = compile_into(Component::hash, pattern::canonicalize_hash, plain);
  if (!ok) return std::unexpected(ok.error());
  return result;
}

bool UrlPattern::has_regexp_groups() const {
  return std::any_of(components_.begin(), components_.end(),
                     [](const PatternComponent& c) { return c.has_regexp_groups(); });
}

// Stops at the first component that differs and builds no groups, which makes it cheaper than
// exec() for a yes or no answer.
bool UrlPattern::matches(const Url& url) const {
  const auto values = components_of(url);
  for (std::size_t i = 0; i < COMPONENT_COUNT; ++i) {
    if (!components_[i].matches(values[i])) return false;
  }
  return true;
}

bool UrlPattern::matches(std::string_view url) const {
  auto parsed = Url::parse(url);
  return parsed && matches(*parsed);
}

// All or nothing: one failing component discards the groups gathered so far. The input stored for
// each component is the whole value tested.
std::optional<UrlPatternResult> UrlPattern::match_components(
    const std::array<std::string, COMPONENT_COUNT>& values) const {
  UrlPatternResult result;
  for (std::size_t i = 0; i < COMPONENT_COUNT; ++i) {
    auto groups = components_[i].exec(values[i]);
    if (!groups) return std::nullopt;
    result[i] = {values[i], std::move(*groups)};
  }
  return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return match_components(components_of(url));
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view url,
                                                 std::optional<std::string_view> base_url) const {
  std::optional<Url> base;
  // A base that does not parse gives no match, even when url is absolute and would not need it.
  if (base_url) {
    auto parsed_base = Url::parse(*base_url);
    if (!parsed_base) return std::nullopt;
    base = std::move(*parsed_base);
  }
  auto parsed = Url::parse(url, base ? &*base : nullptr);
  if (!parsed) return std::nullopt;
  return exec(*parsed);
}

// Processing in url mode canonicalises the values and leaves absent ones as "", not "*". An input
// with only a pathname and no base therefore fails a pattern whose hostname is "a.b".
std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto processed = pattern::process_init(input, pattern::InitType::url);
  if (!processed) return std::nullopt;
  std::array<std::string, COMPONENT_COUNT> values;
  for (std::size_t i = 0; i < COMPONENT_COUNT; ++i) {
    values[i] = processed->components[i].value_or("");
  }
  return match_components(values);
}

}  // namespace hostkit::url
