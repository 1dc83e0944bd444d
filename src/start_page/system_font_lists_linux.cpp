/*
 * Wraps the assets in a provider that filters the pages' font lists through the platform's family
 * check, whose look-ups start inside this call.
 */
#include <utility>

#include "src/platform/font_families.h"
#include "src/start_page/present_fonts_asset_provider.h"
#include "src/start_page/system_font_lists.h"

namespace kivo::start_page {

std::shared_ptr<const hostkit::AssetProvider> with_system_font_lists(
    std::shared_ptr<const hostkit::AssetProvider> assets) {
  // Null comes back unchanged, because the wrapper would call through it at once.
  if (!assets) return assets;
  return std::make_shared<const PresentFontsAssetProvider>(std::move(assets),
                                                           platform::font_family_present);
}

}  // namespace kivo::start_page
