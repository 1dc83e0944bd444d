#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/assets/asset_provider.h"
#include "webview/http_message.h"

namespace hostkit {

// Markers that a built-in page puts where a fresh nonce belongs.
inline constexpr std::string_view SCRIPT_NONCE_MARKER = "{{HOSTKIT_SCRIPT_NONCE}}";
inline constexpr std::string_view STYLE_NONCE_MARKER = "{{HOSTKIT_STYLE_NONCE}}";

// The policy settings the local origin applies to built-in HTML pages.
struct LocalContentPolicy {
  // None: pages are served without a policy header and their markers stay as they are.
  std::optional<std::string_view> policy;
  // When false the configured policy is served unchanged: no nonces, no hash sources.
  bool additions_allowed = true;
};

// Source of nonces; the default reads 8 bytes from the OS random generator.
using NonceSource = std::function<std::uint64_t()>;
std::uint64_t random_nonce();

// The path part of a request address ("hostkit://localhost/a/b?x" -> "/a/b"); a bare path is
// returned without its query or fragment.
std::string_view local_asset_request_path(std::string_view uri);

// The asset key for a request path: percent-decoded, one trailing "/" dropped, empty meaning
// "index.html", always with one leading "/".
std::string local_asset_key(std::string_view request_path);

// Answers one request to the local origin from the provider: the asset (after the fallbacks
// key + ".html", key + "/index.html", "/index.html"), its content type and, for an HTML page
// with a policy, the page's "Content-Security-Policy" with fresh nonces and the provider's
// hash sources. No asset at all gives 404. Safe on any thread.
webview::HttpResponse serve_local_asset(std::string_view request_uri, const AssetProvider& assets,
                                        const LocalContentPolicy& policy,
                                        const NonceSource& nonce = random_nonce);

}  // namespace hostkit
