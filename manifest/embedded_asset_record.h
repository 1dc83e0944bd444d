#pragma once

#include <span>
#include <string_view>

#include "framework/core/assets/asset_provider.h"
#include "manifest/embedded_asset_tables.h"

namespace kivo::manifest {

// The built-in assets as the program keeps them: brotli streams by exact path, the hash
// sources added to every built-in page and those added per page. It refers to constant
// tables in place and owns nothing.
struct EmbeddedAssetRecord {
  std::span<const hostkit::StoredAsset> assets;
  std::span<const hostkit::ContentPolicyHash> global_hashes;
  std::span<const PageHashes> page_hashes;

  // The stored entry for exactly this path, or null.
  const hostkit::StoredAsset* find_asset(std::string_view path) const;
  // The page's own hash sources; empty for a path without any.
  std::span<const hostkit::ContentPolicyHash> hashes_of_page(std::string_view path) const;
};

// The record over the tables generated from frontend/ when the program was built.
EmbeddedAssetRecord assemble_embedded_asset_record();

}  // namespace kivo::manifest
