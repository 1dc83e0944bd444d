#include "src/start_page/system_font_lists.h"

namespace kivo::start_page {

// The Windows engine resolves a font list's names itself at no cost worth a change.
std::shared_ptr<const hostkit::AssetProvider> with_system_font_lists(
    std::shared_ptr<const hostkit::AssetProvider> assets) {
  return assets;
}

}  // namespace kivo::start_page
