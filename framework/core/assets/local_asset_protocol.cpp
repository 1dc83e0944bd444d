/*
 * Answers requests for built-in files: the address is reduced to a stored path, looked up with
 * fallbacks, and returned with its content type. For an HTML page with a configured policy that
 * allows additions, the nonce markers in the page are replaced with fresh numbers, and these and
 * the page's hashes are added to the policy header. The page's bytes are rewritten while the
 * header is built, so the body is moved into the response last.
 */
#include "framework/core/assets/local_asset_protocol.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "base/random_bytes.h"
#include "framework/core/assets/content_policy.h"
#include "framework/core/assets/content_type.h"
#include "framework/url/percent_encoding.h"

namespace hostkit {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct FoundAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

// For "/docs" this tries "/docs", "/docs.html", "/docs/index.html" and finally "/index.html". The
// key that matched is returned with the bytes, because the content type and page hashes must
// follow the file really served.
std::optional<FoundAsset> find_with_fallbacks(const AssetProvider& assets, std::string key) {
  if (auto bytes = assets.get_asset(key)) return FoundAsset{std::move(key), std::move(*bytes)};
  for (std::string_view suffix : {std::string_view(".html"), std::string_view("/index.html")}) {
    std::string candidate = key + std::string(suffix);
    if (auto bytes = assets.get_asset(candidate)) {
      return FoundAsset{std::move(candidate), std::move(*bytes)};
    }
  }
  std::string last = "/index.html";
  // An unknown path thus gets the start page with status 200; a 404 is left for when "/index.html"
  // cannot be had either.
  if (auto bytes = assets.get_asset(last)) return FoundAsset{std::move(last), std::move(*bytes)};
  return std::nullopt;
}

// Replaces each marker with its own fresh nonce and returns the nonces in page order.
std::vector<std::uint64_t> replace_markers(std::vector<std::uint8_t>& page, std::string_view marker,
                                           const NonceSource& nonce) {
  std::vector<std::uint64_t> nonces;
  // This view points into `page`, so the result is built in a separate buffer and `page` is
  // replaced only after the last search.
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return nonces;

  std::vector<std::uint8_t> out;
  out.reserve(page.size());
  std::size_t copied = 0;
  while (at != std::string_view::npos) {
    out.insert(out.end(), page.begin() + copied, page.begin() + at);
    nonces.push_back(nonce());
    const std::string number = std::to_string(nonces.back());
    out.insert(out.end(), number.begin(), number.end());
    // The search goes on behind the marker in the old text. With a marker of 5 bytes at offset 10,
    // bytes 0 to 9 are copied, the number is written, and copying resumes at 15.
    copied = at + marker.size();
    at = text.find(marker, copied);
  }
  out.insert(out.end(), page.begin() + copied, page.end());
  page = std::move(out);
  return nonces;
}

void add_sources(ContentPolicy& policy, std::string_view directive_name,
                 const std::vector<std::uint64_t>& nonces,
                 const std::vector<std::string_view>& hashes) {
  // With nothing to add, the directive must not be created: browsers stop falling back to
  // default-src for scripts or styles once the specific directive exists.
  if (nonces.empty() && hashes.empty()) return;
  ContentPolicyDirective& directive = policy.get_or_add(directive_name);
  bool has_self = false;
  for (const auto& source : directive.sources)
    has_self = has_self || source == "'self'";
  // A newly created directive replaces that fallback, so 'self' is put in to let the origin's own
  // files load.
  if (!has_self) directive.sources.emplace_back("'self'");
  // The number is written in the same decimal form as in the page, since a nonce counts only when
  // both texts are equal.
  for (std::uint64_t n : nonces)
    directive.sources.push_back("'nonce-" + std::to_string(n) + "'");
  for (std::string_view hash : hashes)
    directive.sources.emplace_back(hash);
}

std::string page_policy(std::string_view configured, std::string_view key,
                        std::vector<std::uint8_t>& page, const AssetProvider& assets,
                        const NonceSource& nonce) {
  ContentPolicy policy = parse_content_policy(configured);

  std::vector<std::string_view> script_hashes;
  std::vector<std::string_view> style_hashes;
  const PageHashSources sources = assets.page_hash_sources(key);
  for (auto list : {sources.global, sources.page}) {
    for (const ContentPolicyHash& hash : list) {
      (hash.kind == ContentPolicyHashKind::Script ? script_hashes : style_hashes)
          .push_back(hash.source);
    }
  }

  // Scripts and styles get separate nonces, each listed only under its own directive.
  const auto script_nonces = replace_markers(page, SCRIPT_NONCE_MARKER, nonce);
  add_sources(policy, "script-src", script_nonces, script_hashes);
  const auto style_nonces = replace_markers(page, STYLE_NONCE_MARKER, nonce);
  add_sources(policy, "style-src", style_nonces, style_hashes);
  return write_content_policy(policy);
}

webview::HttpResponse not_found() {
  webview::HttpResponse response;
  response.status = 404;
  response.headers.append("content-type", "text/plain");
  constexpr std::string_view body = "Not Found";
  response.body.assign(body.begin(), body.end());
  return response;
}

}  // namespace

std::uint64_t random_nonce() {
  std::array<std::byte, sizeof(std::uint64_t)> bytes{};
  base::fill_os_random(bytes);
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

std::string_view local_asset_request_path(std::string_view uri) {
  const std::size_t scheme_end = uri.find("://");
  const std::size_t first_slash = uri.find('/');
  if (scheme_end != std::string_view::npos && scheme_end < first_slash) {
    const std::size_t authority = scheme_end + 3;
    const std::size_t path_start = uri.find_first_of("/?#", authority);
    uri = path_start == std::string_view::npos ? std::string_view{} : uri.substr(path_start);
  }
  // The query and fragment are cut before decoding, so an encoded "%3F" remains part of the file
  // name.
  return uri.substr(0, uri.find_first_of("?#"));
}

std::string local_asset_key(std::string_view request_path) {
  // Decoding comes first, so an encoded slash at the end is dropped like a plain one. "/docs/"
  // becomes "/docs", and both "" and "/" become "/index.html".
  std::string path = url::percent_decode(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return "/" + path;
}

webview::HttpResponse serve_local_asset(std::string_view request_uri, const AssetProvider& assets,
                                        const LocalContentPolicy& policy,
                                        const NonceSource& nonce) {
  auto found = find_with_fallbacks(assets, local_asset_key(local_asset_request_path(request_uri)));
  if (!found) return not_found();

  webview::HttpResponse response;
  response.status = 200;
  response.headers.append("content-type", asset_content_type(found->key, found->bytes));
  if (ends_with(found->key, ".html") && policy.policy) {
    if (policy.additions_allowed) {
      // page_policy changes found->bytes in place, so the body sent must be the bytes left after
      // this call.
      response.headers.append("content-security-policy",
                              page_policy(*policy.policy, found->key, found->bytes, assets, nonce));
    } else {
      // The policy goes out exactly as configured, and the page keeps its bytes as stored, markers
      // included.
      response.headers.append("content-security-policy", *policy.policy);
    }
  }
  response.body = std::move(found->bytes);
  return response;
}

}  // namespace hostkit
