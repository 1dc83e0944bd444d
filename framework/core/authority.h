#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/core/acl.h"

namespace hostkit::url {
class Url;
}

namespace hostkit {

// Who is calling: the calling window and web view, and the calling page. A page is local when
// it was served from the runtime's local origin; a remote page is judged by its address.
struct CallerIdentity {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;
  // The calling page's address; may be null for a local page or an unparsable address, in
  // which case no remote entry admits the call.
  const url::Url* page_url = nullptr;
};

// The grant entries that admitted a call: the key's entry list and a bit per admitting entry
// (the first 64 entries; no key has nearly that many). Nothing is copied or allocated.
struct ResolvedAccess {
  const std::vector<CommandGrant>* entries = nullptr;
  std::uint64_t admitted = 0;

  bool admits(std::size_t index) const { return index < 64 && ((admitted >> index) & 1U) != 0; }
};

// The permission authority: the manifests and the grants resolved from them, and the gate
// that holds every page call against the grants before any handler sees it.
class RuntimeAuthority {
 public:
  RuntimeAuthority() = default;
  RuntimeAuthority(ManifestMap manifests, ResolvedGrants grants);
  RuntimeAuthority(const RuntimeAuthority& other);
  RuntimeAuthority& operator=(const RuntimeAuthority& other);
  RuntimeAuthority(RuntimeAuthority&&) noexcept = default;
  RuntimeAuthority& operator=(RuntimeAuthority&&) noexcept = default;

  const ManifestMap& manifests() const { return manifests_; }
  const ResolvedGrants& grants() const { return grants_; }

  // Whether a call of `command_key` from `caller` may run. A call is refused when an entry of
  // the denied map fits it, or when no entry of the allowed map does; the refusal text is
  // "Command {key} not allowed by ACL". An application command is only held against the
  // table when the grants say application commands are gated.
  std::expected<ResolvedAccess, std::string> resolve_access(std::string_view command_key,
                                                            const CallerIdentity& caller,
                                                            bool is_app_command) const;

  // The same decision without the refusal text, for callers that only need a yes or no.
  bool is_allowed(std::string_view command_key, const CallerIdentity& caller,
                  bool is_app_command) const;

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  // Hashed views of the grant maps' keys, so that a call's look-up costs one hash. The views
  // point into the maps' nodes, which stay where they are when the maps move.
  using GrantIndex = std::unordered_map<std::string_view, const std::vector<CommandGrant>*, KeyHash,
                                        std::equal_to<>>;
  void build_index();
  std::uint64_t fitting_entries(const std::vector<CommandGrant>& entries,
                                const CallerIdentity& caller) const;

  ManifestMap manifests_;
  ResolvedGrants grants_;
  GrantIndex allowed_index_;
  GrantIndex denied_index_;
  // Names this authority's set of compiled patterns for the per-thread memo of remote
  // matches; never reused, so a memo can never answer for patterns of another authority.
  std::uint64_t serial_ = 0;
};

// "Command {key} not allowed by ACL".
std::string acl_refusal_text(std::string_view command_key);

// Whether one grant entry fits the caller: window (or web-view) label and page context.
bool grant_fits(const CommandGrant& grant, const CallerIdentity& caller);

}  // namespace hostkit
