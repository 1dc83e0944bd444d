#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "framework/core/assets/asset_provider.h"

// The tables that tools/asset_embedder generates from frontend/ at build time. Everything is
// referred to in place in the program's data.
namespace kivo::manifest {

// A page path and the hash sources of that page's own inline script.
struct PageHashes {
  std::string_view path;
  std::span<const hostkit::ContentPolicyHash> hashes;
};

namespace tables {

using hostkit::ContentPolicyHash;
using HashKind = hostkit::ContentPolicyHashKind;
using EmbeddedAsset = hostkit::StoredAsset;

// Each asset as one complete brotli stream, in stored order.
std::span<const EmbeddedAsset> assets();
// Added to the policy of every built-in page: the hash of the whole "/titlebar.js".
std::span<const ContentPolicyHash> global_hashes();
// Per page: the hash of the start page's inline script.
std::span<const PageHashes> page_hashes();
// The logo scaled to WINDOW_ICON_SIZE x WINDOW_ICON_SIZE, straight RGBA, rows top to bottom.
std::span<const std::uint8_t> default_window_icon_rgba();
// The tray picture as a PNG file (512 x 512).
std::span<const std::uint8_t> tray_picture_png();

}  // namespace tables
}  // namespace kivo::manifest
