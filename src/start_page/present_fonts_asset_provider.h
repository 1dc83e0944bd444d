#pragma once

#include <future>
#include <map>
#include <memory>
#include <string>

#include "framework/core/assets/asset_provider.h"
#include "src/start_page/font_family_lists.h"

namespace kivo::start_page {

// Serves the assets of another provider, its pages with their font lists reduced to the
// families the system has (see keep_present_font_families). The families are looked up once,
// on a thread of their own that starts with the provider, so that the first page request,
// which comes long after while the web engine starts, finds the answers ready.
class PresentFontsAssetProvider final : public hostkit::AssetProvider {
 public:
  PresentFontsAssetProvider(std::shared_ptr<const hostkit::AssetProvider> assets,
                            FamilyCheck present);

  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const override;
  std::vector<hostkit::StoredAsset> list_assets() const override;
  hostkit::PageHashSources page_hash_sources(std::string_view path) const override;

 private:
  using Answers = std::map<std::string, bool, std::less<>>;

  std::shared_ptr<const hostkit::AssetProvider> assets_;
  std::shared_future<Answers> answers_;
};

}  // namespace kivo::start_page
