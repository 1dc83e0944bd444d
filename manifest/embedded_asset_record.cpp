/*
 * Finds assets and page hashes by walking the tables front to back, so the first entry with an
 * equal path wins.
 */
#include "manifest/embedded_asset_record.h"

namespace kivo::manifest {

const hostkit::StoredAsset* EmbeddedAssetRecord::find_asset(std::string_view path) const {
  // By reference, since the address returned must be that of the table entry, not of a loop copy.
  for (const auto& asset : assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::span<const hostkit::ContentPolicyHash> EmbeddedAssetRecord::hashes_of_page(
    std::string_view path) const {
  for (const auto& page : page_hashes) {
    if (page.path == path) return page.hashes;
  }
  return {};
}

EmbeddedAssetRecord assemble_embedded_asset_record() {
  return EmbeddedAssetRecord{tables::assets(), tables::global_hashes(), tables::page_hashes()};
}

}  // namespace kivo::manifest
