#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/window_definition.h"

namespace hostkit {

// How pages reach the framework; only the direct form exists here.
enum class IsolationPattern { Direct };

struct SecuritySettings {
  // The content policy applied to the built-in HTML pages; none means no policy header.
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  // When true the framework adds hash sources and nonces to the policy of built-in pages.
  bool csp_additions_allowed = true;
  bool freeze_prototype = false;
  // Extra response headers for the built-in pages, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  IsolationPattern pattern = IsolationPattern::Direct;
  std::vector<std::string> capabilities;
};

// Plugin name to its JSON settings, handed to each plugin by name at set-up.
using PluginSettings = std::map<std::string, nlohmann::json, std::less<>>;

struct BuildSettings {
  std::string frontend_dist;
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
};

struct BundleSettings {
  std::vector<std::string> icons;
};

struct ManifestConfiguration {
  std::string product_name;
  std::string version;
  // Reverse-domain name; the application's per-user folders are named after it.
  std::string identifier;
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  // When on, the page API scripts are added to every page.
  bool with_global_page_api = false;
  BuildSettings build;
  BundleSettings bundle;
  PluginSettings plugins;
};

}  // namespace hostkit
