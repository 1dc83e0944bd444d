/*
 * Answers asset requests from the built-in record: a file is found by its exact path and
 * decompressed on each call, while lists and hashes come straight from the tables.
 */
#include "manifest/embedded_asset_provider.h"

#include "manifest/brotli_decompress.h"

namespace kivo::manifest {

std::optional<std::vector<std::uint8_t>> EmbeddedAssetProvider::get_asset(
    std::string_view path) const {
  const hostkit::StoredAsset* asset = record_.find_asset(path);
  if (asset == nullptr) return std::nullopt;
  return brotli_decompress(asset->bytes);
}

std::vector<hostkit::StoredAsset> EmbeddedAssetProvider::list_assets() const {
  // These entries still hold compressed bytes, unlike the result of get_asset.
  return {record_.assets.begin(), record_.assets.end()};
}

hostkit::PageHashSources EmbeddedAssetProvider::page_hash_sources(std::string_view path) const {
  return hostkit::PageHashSources{record_.global_hashes, record_.hashes_of_page(path)};
}

}  // namespace kivo::manifest
