#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/assets/asset_provider.h"

namespace hostkit {

// An asset provider over plain bytes held in memory: for tests and the headless runtime.
class MemoryAssetProvider final : public AssetProvider {
 public:
  MemoryAssetProvider& add_asset(std::string path, std::string_view content);
  MemoryAssetProvider& add_global_hash(ContentPolicyHashKind kind, std::string source);
  MemoryAssetProvider& add_page_hash(std::string path, ContentPolicyHashKind kind,
                                     std::string source);

  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const override;
  std::vector<StoredAsset> list_assets() const override;
  PageHashSources page_hash_sources(std::string_view path) const override;

 private:
  // Hash entries keep their source text alive; ContentPolicyHash refers to it.
  struct OwnedHashes {
    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<ContentPolicyHash> hashes;
    void add(ContentPolicyHashKind kind, std::string source);
  };

  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> assets_;
  OwnedHashes global_;
  std::map<std::string, OwnedHashes, std::less<>> pages_;
};

}  // namespace hostkit
