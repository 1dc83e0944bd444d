#include "src/start_page/present_fonts_asset_provider.h"

#include <string_view>
#include <system_error>
#include <utility>

namespace kivo::start_page {

namespace {

bool is_page(std::string_view path) {
  return path.ends_with(".html");
}

}  // namespace

PresentFontsAssetProvider::PresentFontsAssetProvider(
    std::shared_ptr<const hostkit::AssetProvider> assets, FamilyCheck present)
    : assets_(std::move(assets)) {
  auto look_up = [assets = assets_, present = std::move(present)] {
    Answers answers;
    for (const hostkit::StoredAsset& stored : assets->list_assets()) {
      if (!is_page(stored.path)) continue;
      const auto page = assets->get_asset(stored.path);
      if (!page) continue;
      const std::string_view text(reinterpret_cast<const char*>(page->data()), page->size());
      for (std::string& family : named_font_families(text)) {
        if (answers.contains(family)) continue;
        const bool has = present(family);
        answers.emplace(std::move(family), has);
      }
    }
    return answers;
  };
  try {
    answers_ = std::async(std::launch::async, look_up).share();
  } catch (const std::system_error&) {
    // No thread to spare: the first page request looks the families up itself.
    answers_ = std::async(std::launch::deferred, look_up).share();
  }
}

std::optional<std::vector<std::uint8_t>> PresentFontsAssetProvider::get_asset(
    std::string_view path) const {
  auto asset = assets_->get_asset(path);
  if (!asset || !is_page(path)) return asset;
  // Ready long before the first page request; a start that rebuilds the font cache waits
  // here as long as the engine's own look-ups would.
  const Answers& answers = answers_.get();
  // A family the look-up did not see stays: only a known absence is left out.
  const auto present = [&answers](const std::string& family) {
    const auto found = answers.find(family);
    return found == answers.end() || found->second;
  };
  const std::string page = keep_present_font_families(
      {reinterpret_cast<const char*>(asset->data()), asset->size()}, present);
  return std::vector<std::uint8_t>(page.begin(), page.end());
}

std::vector<hostkit::StoredAsset> PresentFontsAssetProvider::list_assets() const {
  return assets_->list_assets();
}

hostkit::PageHashSources PresentFontsAssetProvider::page_hash_sources(std::string_view path) const {
  return assets_->page_hash_sources(path);
}

}  // namespace kivo::start_page
