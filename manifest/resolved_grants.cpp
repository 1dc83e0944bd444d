/*
 * Turns the list of granted keys into the lookup table of command grants. Both patterns are
 * compiled before the first key is handled, so a bad one is fatal before any entry exists. The
 * entries then hold shared pointers to those compiled patterns, which keeps them alive after the
 * builder returns.
 */
#include "manifest/resolved_grants.h"

#include <memory>
#include <string>

#include "base/fatal.h"
#include "framework/url/glob_pattern.h"
#include "framework/url/url_pattern.h"
#include "manifest/builtin_values.h"

namespace kivo::manifest {

namespace {

std::shared_ptr<const hostkit::url::GlobPattern> compile_window_pattern(std::string_view text) {
  auto pattern = hostkit::url::GlobPattern::compile(text);
  if (!pattern) base::fatal("invalid window pattern " + std::string(text) + ": " + pattern.error());
  return std::make_shared<const hostkit::url::GlobPattern>(std::move(*pattern));
}

std::shared_ptr<const hostkit::url::UrlPattern> compile_url_pattern(std::string_view text) {
  auto pattern = hostkit::url::UrlPattern::compile(text);
  if (!pattern) base::fatal("invalid URL pattern " + std::string(text) + ": " + pattern.error());
  return std::make_shared<const hostkit::url::UrlPattern>(std::move(*pattern));
}

}  // namespace

hostkit::ResolvedGrants build_resolved_grants() {
  // Compiled once and shared by every entry: the patterns never change.
  const auto main_window = compile_window_pattern(MAIN_WINDOW_LABEL);
  const auto public_chat = compile_url_pattern(PUBLIC_CHAT_URL_PATTERN);

  hostkit::ResolvedGrants grants;
  grants.app_commands_gated = true;
  // The returned list lives until the loop ends, and the non-const reference lets each key be
  // moved into the table.
  for (auto& granted : granted_keys()) {
    std::vector<hostkit::CommandGrant> entries;
    if (granted.local) {
      entries.push_back(hostkit::CommandGrant{hostkit::LocalContext{}, {main_window}, {}, {}});
    }
    // The two flags are tested independently: a key with both gets two entries, one with neither
    // an empty list.
    if (granted.remote) {
      entries.push_back(hostkit::CommandGrant{
          hostkit::RemoteContext{public_chat, std::string(PUBLIC_CHAT_URL_PATTERN)},
          {main_window},
          {},
          {}});
    }
    grants.allowed.emplace(std::move(granted.key), std::move(entries));
  }
  return grants;
}

}  // namespace kivo::manifest
