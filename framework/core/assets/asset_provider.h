#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace hostkit {

enum class ContentPolicyHashKind : std::uint8_t { Script = 0, Style = 1 };

// A ready-to-use policy source, "'sha256-<base64>'", for a script or a style.
struct ContentPolicyHash {
  ContentPolicyHashKind kind = ContentPolicyHashKind::Script;
  std::string_view source;
};

// One stored asset: its path ("/index.html") and its bytes as stored (compressed or not).
struct StoredAsset {
  std::string_view path;
  std::span<const std::uint8_t> bytes;
};

// The hash sources added to one page's policy: those for every page, then the page's own.
struct PageHashSources {
  std::span<const ContentPolicyHash> global;
  std::span<const ContentPolicyHash> page;
};

// The built-in files served under the framework's local origin. Read-only: every operation
// may run on any thread at the same time.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;

  // The asset's content, in a new buffer owned by the caller; nothing when the path is not
  // stored or its bytes cannot be decoded.
  virtual std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const = 0;
  // Every stored asset, in stored order.
  virtual std::vector<StoredAsset> list_assets() const = 0;
  // The hash sources for a page path (the global ones alone for a path without its own).
  virtual PageHashSources page_hash_sources(std::string_view path) const = 0;
};

}  // namespace hostkit
