#pragma once

#include <memory>

#include "framework/core/assets/asset_provider.h"

namespace kivo::start_page {

// The built-in assets as the pages should get them on this system: on Linux, where the web
// engine looks each family of a font list up at length before the first paint, the pages'
// font lists are reduced to the families the system has; elsewhere the assets as they are.
std::shared_ptr<const hostkit::AssetProvider> with_system_font_lists(
    std::shared_ptr<const hostkit::AssetProvider> assets);

}  // namespace kivo::start_page
