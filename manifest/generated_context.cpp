/*
 * Joins the constant built-in values, the asset tables and the permission data into one
 * description for the framework. Small builders each return one part by value;
 * build_generated_context calls them, gathers the parts in a local object and moves it into the
 * caller's place at the end. The asset record is handed in from outside, but the default icon is
 * read straight from the tables. The version text is parsed on the way, and a failure there ends
 * in base::fatal.
 */
#include "manifest/generated_context.h"

#include <memory>
#include <utility>

#include "base/fatal.h"
#include "manifest/builtin_values.h"
#include "manifest/embedded_asset_provider.h"
#include "manifest/page_api_scripts.h"
#include "manifest/permission_manifests.h"
#include "manifest/resolved_grants.h"
#include "manifest/semantic_version.h"

namespace kivo::manifest {

namespace {

hostkit::WindowDefinition main_window() {
  hostkit::WindowDefinition window;
  window.label = std::string(MAIN_WINDOW_LABEL);
  window.create = true;
  window.url = hostkit::AppPath{std::string(START_PAGE)};
  window.title = std::string(MAIN_WINDOW_TITLE);
  // The starting size of 1200 x 800 has to stay at or above the minimum of 800 x 600 set below
  // when either is changed.
  window.width = 1200;
  window.height = 800;
  window.min_width = 800;
  window.min_height = 600;
  // No upper bound and, just below, no fixed place; centring is not asked for either.
  window.max_width = std::nullopt;
  window.max_height = std::nullopt;
  window.position = std::nullopt;
  window.center = false;
  window.resizable = true;
  window.maximizable = true;
  window.minimizable = true;
  window.closable = true;
  window.fullscreen = false;
  window.maximized = false;
  window.focus = true;
  window.focusable = true;
  window.visible = true;
  window.decorations = true;
  window.title_bar_style = hostkit::TitleBarStyle::Visible;
  window.transparent = false;
  window.shadow = true;
  window.always_on_top = false;
  window.always_on_bottom = false;
  window.visible_on_all_workspaces = false;
  window.content_protected = false;
  window.skip_taskbar = false;
  window.theme = std::nullopt;
  window.background_color = std::nullopt;
  window.drag_drop_enabled = true;
  window.use_https_scheme = false;
  window.incognito = false;
  window.zoom_hotkeys_enabled = false;
  window.browser_extensions_enabled = false;
  window.javascript_disabled = false;
  window.general_autofill_enabled = true;
  window.devtools = std::nullopt;
  window.background_throttling = std::nullopt;
  window.scroll_bar_style = hostkit::ScrollBarStyle::Default;
  window.hidden_title = false;
  window.accept_first_mouse = false;
  window.disable_input_accessory_view = false;
  window.allow_link_preview = true;
  return window;
}

hostkit::SecuritySettings security_settings() {
  hostkit::SecuritySettings security;
  security.csp = std::string(CONTENT_POLICY);
  security.dev_csp = std::nullopt;
  // The asset record holds hash sources that are meant to join the policy of the built-in pages,
  // so additions stay allowed.
  security.csp_additions_allowed = true;
  security.freeze_prototype = false;
  security.pattern = hostkit::IsolationPattern::Direct;
  return security;
}

hostkit::PluginSettings plugin_settings() {
  hostkit::PluginSettings plugins;
  // nlohmann::json reads a list of pairs with string keys as an object, so this is {"open": true}
  // and not a nested array.
  plugins.emplace("shell", nlohmann::json{{"open", true}});
  // Carried only: no updater plugin is registered.
  nlohmann::json updater = nlohmann::json::object();
  updater["active"] = true;
  updater["dialog"] = true;
  updater["endpoints"] = nlohmann::json::array({std::string(UPDATE_FEED_URL)});
  updater["pubkey"] = std::string(UPDATE_PUBLIC_KEY);
  plugins.emplace("updater", std::move(updater));
  return plugins;
}

hostkit::ManifestConfiguration manifest_configuration() {
  hostkit::ManifestConfiguration config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(VERSION_TEXT);
  config.identifier = std::string(APP_IDENTIFIER);
  config.windows.push_back(main_window());
  config.security = security_settings();
  config.with_global_page_api = true;
  config.build.frontend_dist = "../src";
  // Paths only: the default window icon comes from pixels in the built-in tables, not from these
  // files.
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.plugins = plugin_settings();
  return config;
}

hostkit::PackageInformation package_information() {
  auto version = parse_semantic_version(VERSION_TEXT);
  // base::fatal must not return, as the next statement reads the parsed value.
  if (!version) base::fatal("invalid package version: " + version.error());
  return hostkit::PackageInformation{std::string(PRODUCT_NAME), std::move(*version),
                                     std::string(PACKAGE_AUTHORS), std::string(PACKAGE_DESCRIPTION),
                                     std::string(PRODUCT_NAME)};
}

hostkit::RgbaImage default_window_icon() {
  // 32 x 32 pixels of four bytes are 4096 bytes, so the size constant and the generated table must
  // change together.
  return hostkit::RgbaImage{tables::default_window_icon_rgba(), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE};
}

}  // namespace

void build_generated_context(EmbeddedAssetRecord record, hostkit::GeneratedContext& out) {
  // Built apart from the caller's object, so a fatal error halfway leaves that object as it was.
  hostkit::GeneratedContext context;
  context.config = manifest_configuration();
  // The provider keeps its own copy of the record, which is spans only; the tables behind them
  // must outlive it.
  context.assets = std::make_shared<const EmbeddedAssetProvider>(record);
  context.app_icon = std::nullopt;
  context.default_window_icon = default_window_icon();
  context.tray_icon = std::nullopt;
  context.package_info = package_information();
  context.authority =
      hostkit::RuntimeAuthority(build_permission_manifests(), build_resolved_grants());
  context.page_scripts = page_api_scripts();
  out = std::move(context);
}

hostkit::GeneratedContext& generated_context_entry(hostkit::GeneratedContext& place,
                                                   EmbeddedAssetRecord record) {
  build_generated_context(record, place);
  return place;
}

}  // namespace kivo::manifest
