#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/core/assets/asset_provider.h"
#include "manifest/embedded_asset_record.h"

namespace kivo::manifest {

// Serves the framework's local origin from the built-in record. Nothing is cached: every
// request decompresses its asset anew into a buffer of its own, so any thread may call it.
class EmbeddedAssetProvider final : public hostkit::AssetProvider {
 public:
  explicit EmbeddedAssetProvider(EmbeddedAssetRecord record) : record_(record) {}

  // The decompressed file; nothing for an unknown path or a stream that does not decompress.
  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const override;
  std::vector<hostkit::StoredAsset> list_assets() const override;
  hostkit::PageHashSources page_hash_sources(std::string_view path) const override;

 private:
  EmbeddedAssetRecord record_;
};

}  // namespace kivo::manifest
