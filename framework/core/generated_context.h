#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/app_config.h"
#include "framework/core/authority.h"
#include "framework/core/rgba_image.h"

namespace hostkit {

class AssetProvider;  // framework/core/assets/asset_provider.h

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;
};

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The application's built-in description, handed to the framework once at start-up and
// read-only afterwards (any thread may read it).
struct GeneratedContext {
  ManifestConfiguration config;
  // Serves the framework's local origin. Shared so the protocol handlers of every web view
  // can hold it without copying.
  std::shared_ptr<const AssetProvider> assets;
  std::optional<RgbaImage> app_icon;
  std::optional<RgbaImage> default_window_icon;
  std::optional<RgbaImage> tray_icon;
  PackageInformation package_info;
  RuntimeAuthority authority;
  // Page API scripts in the order they are added to every page; referred to in place.
  std::vector<std::string_view> page_scripts;
};

}  // namespace hostkit
