/*
 * Decides whether a caller may run a command, by holding the call against the denied and then the
 * allowed grants. Each look-up goes through a hashed index to the key's entry list, and the
 * entries that fit the caller's label and page context are gathered as bits. Matches against
 * remote page addresses are remembered per thread, under a serial that changes whenever the index
 * is rebuilt. The indexes point into the grant maps, so they must be rebuilt after the maps are
 * copied.
 */
#include "framework/core/authority.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "framework/url/glob_pattern.h"
#include "framework/url/url.h"
#include "framework/url/url_pattern.h"

namespace hostkit {

RuntimeAuthority::RuntimeAuthority(ManifestMap manifests, ResolvedGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {
  build_index();
}

RuntimeAuthority::RuntimeAuthority(const RuntimeAuthority& other)
    : manifests_(other.manifests_), grants_(other.grants_) {
  // The index is built afresh from this object's own maps; a copied index would point into the
  // other authority's entries and dangle once that one is gone.
  build_index();
}

RuntimeAuthority& RuntimeAuthority::operator=(const RuntimeAuthority& other) {
  if (this != &other) {
    manifests_ = other.manifests_;
    grants_ = other.grants_;
    build_index();
  }
  return *this;
}

namespace {

// Starts at 1 because context_fits takes zero to mean that the memo is not used.
std::atomic<std::uint64_t> next_serial{1};

// The last remote page this thread asked about and what each pattern said of it. A page calls
// many commands from one address, so each pattern is matched against that address once.
struct RemoteMatchMemo {
  std::uint64_t authority = 0;
  std::string href;
  std::vector<std::pair<const url::UrlPattern*, bool>> results;
};
thread_local RemoteMatchMemo remote_memo;

bool remembered_match(std::uint64_t authority, const url::UrlPattern& pattern,
                      const url::Url& page) {
  RemoteMatchMemo& memo = remote_memo;
  // A different authority or address makes the remembered results worthless, so they are dropped
  // together. Patterns are recognised by address alone, which is only sound while the serial stays
  // the same.
  if (memo.authority != authority || memo.href != page.href()) {
    memo.authority = authority;
    memo.href.assign(page.href());
    memo.results.clear();
  }
  for (const auto& [known, matched] : memo.results) {
    if (known == &pattern) return matched;
  }
  const bool matched = pattern.matches(page);
  memo.results.emplace_back(&pattern, matched);
  return matched;
}

}  // namespace

void RuntimeAuthority::build_index() {
  // A new serial on each rebuild keeps an assigned-to authority from being answered with results
  // for its earlier patterns, even if a new pattern lands at an old address.
  serial_ = next_serial.fetch_add(1, std::memory_order_relaxed);
  allowed_index_.clear();
  denied_index_.clear();
  for (const auto& [key, entries] : grants_.allowed)
    allowed_index_.emplace(key, &entries);
  for (const auto& [key, entries] : grants_.denied)
    denied_index_.emplace(key, &entries);
}

std::string acl_refusal_text(std::string_view command_key) {
  return fmt::format("Command {} not allowed by ACL", command_key);
}

namespace {

// Labels in grants are mostly plain names ("main"); a pattern without wildcard characters
// matches its own text only, which a comparison settles.
bool label_matches(const url::GlobPattern& pattern, std::string_view label) {
  // For example, "main" is compared as text, while "main-*" goes to the glob matcher.
  const std::string& text = pattern.text();
  if (text.find_first_of("*?[") == std::string::npos) return text == label;
  return pattern.matches(label);
}

bool any_label_matches(const std::vector<std::shared_ptr<const url::GlobPattern>>& patterns,
                       std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern && label_matches(*pattern, label)) return true;
  }
  return false;
}

// `memo_serial` names the authority whose patterns may be answered from the thread's memo;
// zero matches afresh.
bool context_fits(const ExecutionContext& context, const CallerIdentity& caller,
                  std::uint64_t memo_serial) {
  // Local entries fit local callers only and remote entries remote callers only. A remote caller
  // without a parsed address, or an entry without a pattern, never fits.
  if (std::holds_alternative<LocalContext>(context)) return caller.local;
  if (caller.local || caller.page_url == nullptr) return false;
  const auto& remote = std::get<RemoteContext>(context);
  if (!remote.pattern) return false;
  if (memo_serial == 0) return remote.pattern->matches(*caller.page_url);
  return remembered_match(memo_serial, *remote.pattern, *caller.page_url);
}

bool labels_fit(const CommandGrant& grant, const CallerIdentity& caller) {
  // One matching label is enough, from either list. An entry with both lists empty fits nobody.
  return any_label_matches(grant.windows, caller.window_label) ||
         any_label_matches(grant.webviews, caller.webview_label);
}

}  // namespace

// The bits of the entries in `entries` that fit the caller.
std::uint64_t RuntimeAuthority::fitting_entries(const std::vector<CommandGrant>& entries,
                                                const CallerIdentity& caller) const {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CommandGrant& grant = entries[i];
    // The last bit stands for every entry from the 64th on.
    if (labels_fit(grant, caller) && context_fits(grant.context, caller, serial_)) {
      // If entries 0 and 2 fit, the result is binary 101, which is 5. Zero means that no entry
      // fits.
      bits |= std::uint64_t{1} << std::min<std::size_t>(i, 63);
    }
  }
  return bits;
}

bool grant_fits(const CommandGrant& grant, const CallerIdentity& caller) {
  // Serial zero bypasses the memo, as a lone grant belongs to no known authority.
  return labels_fit(grant, caller) && context_fits(grant.context, caller, 0);
}

bool RuntimeAuthority::is_allowed(std::string_view command_key, const CallerIdentity& caller,
                                  bool is_app_command) const {
  return resolve_access(command_key, caller, is_app_command).has_value();
}

std::expected<ResolvedAccess, std::string> RuntimeAuthority::resolve_access(
    std::string_view command_key, const CallerIdentity& caller, bool is_app_command) const {
  // An ungated application command is admitted with a null entry list and no bits, so callers must
  // not assume that an admitted call has entries.
  if (is_app_command && !grants_.app_commands_gated) return ResolvedAccess{};
  // Denials are checked first, so one fitting denied entry refuses the call whatever the allowed
  // map says.
  if (auto denied = denied_index_.find(command_key); denied != denied_index_.end()) {
    if (fitting_entries(*denied->second, caller) != 0) {
      return std::unexpected(acl_refusal_text(command_key));
    }
  }
  auto allowed = allowed_index_.find(command_key);
  if (allowed == allowed_index_.end()) return std::unexpected(acl_refusal_text(command_key));
  const std::uint64_t bits = fitting_entries(*allowed->second, caller);
  if (bits == 0) return std::unexpected(acl_refusal_text(command_key));
  // The result points into this authority's grants and must not be used after the authority is
  // destroyed or assigned to.
  return ResolvedAccess{allowed->second, bits};
}

}  // namespace hostkit
