/*
 * Pins the values the program starts with: identity, main window, content policy, plugin settings,
 * icons, assets and command grants. The fixture fills one context from the embedded asset record,
 * and the tests read it without changing it. GateTest builds on the same fixture and puts the
 * grants to use: it describes a page by window label and address, turns it into a caller and asks
 * the authority whether a command key is open to it. Several tests pin exact counts, so adding a
 * grant, plugin or asset means changing the number here too.
 */
#include "manifest/generated_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/assets/asset_provider.h"
#include "framework/url/url.h"
#include "manifest/builtin_values.h"

namespace kivo::manifest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class GeneratedContextTest : public ::testing::Test {
 protected:
  // The context is declared further down but already exists here, because members are initialised
  // before the constructor's body runs. GoogleTest makes a new fixture for each test, so each one
  // starts from a freshly filled context.
  GeneratedContextTest() { generated_context_entry(context, assemble_embedded_asset_record()); }

  // With at(), a missing window raises an exception that fails the test, where plain indexing
  // would read past the end.
  const hostkit::WindowDefinition& main_window() const { return context.config.windows.at(0); }

  hostkit::GeneratedContext context;
};

TEST_F(GeneratedContextTest, Identity) {
  EXPECT_EQ(context.config.product_name, "kivo-desktop");
  EXPECT_EQ(context.config.version, "0.1.0");
  EXPECT_EQ(context.config.identifier, "ai.kivo.chat");
  EXPECT_EQ(context.config.identifier.size(), 12U);
  EXPECT_TRUE(context.config.with_global_page_api);
  EXPECT_EQ(context.config.build.frontend_dist, "../src");
  EXPECT_FALSE(context.config.build.dev_url.has_value());
  EXPECT_THAT(context.config.bundle.icons,
              ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"));

  // The package carries the name and version a second time, with the version split into numbers. A
  // new version has to be changed here and in the text form checked above.
  const auto& package = context.package_info;
  EXPECT_EQ(package.name, "kivo-desktop");
  EXPECT_EQ(package.version.major, 0U);
  EXPECT_EQ(package.version.minor, 1U);
  EXPECT_EQ(package.version.patch, 0U);
  EXPECT_EQ(package.version.pre_release, "");
  EXPECT_EQ(package.version.build_metadata, "");
  EXPECT_EQ(package.authors, "you");
  EXPECT_EQ(package.description, "Lightweight desktop app for Kivo Cloud");
  EXPECT_EQ(package.package_name, "kivo-desktop");
}

TEST_F(GeneratedContextTest, MainWindowOpensTheStartPageAtItsSize) {
  ASSERT_EQ(context.config.windows.size(), 1U);
  const auto& window = main_window();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  // The address is one of several alternatives. Stopping here keeps std::get below from throwing
  // when the window opens something other than a page of the application.
  ASSERT_TRUE(std::holds_alternative<hostkit::AppPath>(window.url));
  EXPECT_EQ(std::get<hostkit::AppPath>(window.url).path, "index.html");
  EXPECT_EQ(window.title, "KIVO");
  EXPECT_EQ(window.width, 1200);
  EXPECT_EQ(window.height, 800);
  EXPECT_EQ(window.min_width, 800);
  EXPECT_EQ(window.min_height, 600);
  EXPECT_FALSE(window.max_width.has_value());
  EXPECT_FALSE(window.max_height.has_value());
  EXPECT_FALSE(window.position.has_value());
  EXPECT_FALSE(window.center);
  // Flags that share a value are checked together, so a failure here says that one of them changed
  // but not which one.
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_FALSE(window.fullscreen || window.maximized);
  EXPECT_TRUE(window.focus && window.focusable && window.visible && window.decorations);
  EXPECT_EQ(window.title_bar_style, hostkit::TitleBarStyle::Visible);
  EXPECT_FALSE(window.transparent);
  EXPECT_TRUE(window.shadow);
  EXPECT_FALSE(window.always_on_top || window.always_on_bottom ||
               window.visible_on_all_workspaces || window.content_protected || window.skip_taskbar);
  EXPECT_FALSE(window.theme.has_value());
  EXPECT_FALSE(window.background_color.has_value());
  EXPECT_TRUE(window.drag_drop_enabled);
  EXPECT_FALSE(window.use_https_scheme);  // the built-in pages use the http form
  EXPECT_FALSE(window.incognito || window.zoom_hotkeys_enabled ||
               window.browser_extensions_enabled || window.javascript_disabled);
  EXPECT_TRUE(window.general_autofill_enabled);
  EXPECT_FALSE(window.devtools.has_value());
  EXPECT_FALSE(window.background_throttling.has_value());
  EXPECT_FALSE(window.user_agent || window.window_classname || window.additional_browser_args ||
               window.proxy_url || window.data_directory || window.parent ||
               window.tabbing_identifier);
  EXPECT_TRUE(window.allow_link_preview);
}

TEST_F(GeneratedContextTest, ContentPolicyAndSecurity) {
  const auto& security = context.config.security;
  ASSERT_TRUE(security.csp.has_value());
  // The text before the origin has 204 characters, so 224 also pins the origin to 20. The
  // comparison below takes the origin from the same constant and would follow a change of it
  // unnoticed.
  EXPECT_EQ(security.csp->size(), 224U);
  EXPECT_EQ(*security.csp,
            "default-src 'self'; base-uri 'none'; form-action 'none'; object-src 'none'; "
            "frame-src 'none'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'unsafe-inline'; connect-src 'self' " +
                std::string(PUBLIC_CHAT_ORIGIN));
  EXPECT_FALSE(security.dev_csp.has_value());
  EXPECT_TRUE(security.csp_additions_allowed);
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_THAT(security.headers, IsEmpty());
  // The configuration lists no capabilities; the grants are found in context.authority, which the
  // later tests examine.
  EXPECT_THAT(security.capabilities, IsEmpty());
}

TEST_F(GeneratedContextTest, PluginSettingsInOrder) {
  const auto& plugins = context.config.plugins;
  ASSERT_EQ(plugins.size(), 2U);
  // There are two entries and "updater" is looked up below, so knowing the first one settles the
  // whole order.
  EXPECT_EQ(plugins.begin()->first, "shell");
  EXPECT_EQ(plugins.at("shell"), nlohmann::json({{"open", true}}));

  const auto& updater = plugins.at("updater");
  std::vector<std::string> keys;
  for (const auto& item : updater.items())
    keys.push_back(item.key());
  // ElementsAre wants exactly these four keys in this order, so an added setting fails here as
  // well as a missing one.
  EXPECT_THAT(keys, ElementsAre("active", "dialog", "endpoints", "pubkey"));
  EXPECT_EQ(updater["active"], true);
  EXPECT_EQ(updater["dialog"], true);
  ASSERT_EQ(updater["endpoints"].size(), 1U);
  // The list was checked to hold one element before it is indexed, and the conversion to a string
  // throws if the element is of another kind. The address is pinned by its length and its two
  // ends.
  const std::string feed = updater["endpoints"][0];
  EXPECT_EQ(feed.size(), 68U);
  EXPECT_TRUE(feed.starts_with("https://"));
  EXPECT_TRUE(feed.ends_with("/releases/latest/download/latest.json"));
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152U);
}

TEST_F(GeneratedContextTest, IconsAndAssets) {
  EXPECT_FALSE(context.app_icon.has_value());
  EXPECT_FALSE(context.tray_icon.has_value());
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32U);
  EXPECT_EQ(context.default_window_icon->height, 32U);
  // Four bytes for each of the 32 x 32 pixels make 4096.
  EXPECT_EQ(context.default_window_icon->rgba.size(), 4096U);

  ASSERT_NE(context.assets, nullptr);
  const auto listed = context.assets->list_assets();
  ASSERT_EQ(listed.size(), 3U);
  EXPECT_EQ(listed[0].path, "/logo.png");
  EXPECT_EQ(listed[1].path, "/titlebar.js");
  EXPECT_EQ(listed[2].path, "/index.html");
  // The provider answers with the unpacked page, which is why the title can be searched as plain
  // text. It reads "Kivo" there, while the window's own title is "KIVO"; the two are separate
  // settings.
  const auto page = context.assets->get_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(std::string(page->begin(), page->end()).find("<title>Kivo</title>"), std::string::npos);
  const auto hashes = context.assets->page_hash_sources("/index.html");
  // One hash covers the title bar script and goes with every path, the other covers the start
  // page's inline script.
  EXPECT_EQ(hashes.global.size() + hashes.page.size(), 2U);
}

TEST_F(GeneratedContextTest, AuthorityCarriesManifestsAndGrants) {
  const auto& authority = context.authority;
  EXPECT_EQ(authority.manifests().size(), 16U);
  const auto& grants = authority.grants();
  EXPECT_TRUE(grants.app_commands_gated);
  // This counts command keys, not entries: a command granted to both local and remote pages is one
  // key with two entries.
  EXPECT_EQ(grants.allowed.size(), 135U);
  EXPECT_THAT(grants.denied, IsEmpty());
  EXPECT_THAT(grants.command_scopes, IsEmpty());
  EXPECT_THAT(grants.global_scopes, IsEmpty());
  for (const auto& [key, entries] : grants.allowed) {
    ASSERT_FALSE(entries.empty()) << key;
    // Local entry first, then remote.
    if (entries.size() == 2) {
      EXPECT_TRUE(std::holds_alternative<hostkit::LocalContext>(entries[0].context)) << key;
      EXPECT_TRUE(std::holds_alternative<hostkit::RemoteContext>(entries[1].context)) << key;
    }
    // A grant names one window, no webviews and no scope. An entry that breaks this fails with the
    // key of its command.
    for (const auto& entry : entries) {
      ASSERT_EQ(entry.windows.size(), 1U) << key;
      EXPECT_TRUE(entry.webviews.empty()) << key;
      EXPECT_FALSE(entry.scope_id.has_value()) << key;
      // For a local entry get_if gives null and the address check is skipped. Remote entries must
      // share this single pattern, so a grant for a second server would fail here.
      if (const auto* remote = std::get_if<hostkit::RemoteContext>(&entry.context)) {
        EXPECT_EQ(remote->pattern_text, "https://chat.kivo.ai/*");
      }
    }
  }
}

// The grants through the real gate: a page in a window, local or at an address.
class GateTest : public GeneratedContextTest {
 protected:
  // A caller as the tests describe it: the label of its window and whether it shows a built-in
  // page. A remote page also needs an address that parses.
  struct Page {
    std::string window;
    bool local;
    std::string address;  // remote pages only
  };

  std::expected<hostkit::ResolvedAccess, std::string> call(const Page& page,
                                                           std::string_view key) const {
    // The caller below keeps a pointer to this address, so it is declared outside the branch and
    // lives until access has been resolved. It stays empty for local pages, and after a failed
    // parse, which is reported; the caller then gets a null pointer.
    std::optional<hostkit::url::Url> url;
    if (!page.local) {
      auto parsed = hostkit::url::Url::parse(page.address);
      EXPECT_TRUE(parsed.has_value()) << page.address;
      if (parsed) url = std::move(*parsed);
    }
    const hostkit::CallerIdentity caller{page.window, page.window, page.local,
                                         url ? &*url : nullptr};
    // The last argument tells commands of the application from those of plugins by the prefix:
    // true for "navigate_to", false for "plugin:os|platform".
    return context.authority.resolve_access(key, caller, !key.starts_with("plugin:"));
  }

  // Reduces the answer to yes or no and drops the error text; the last test uses call() itself
  // because it needs that text.
  bool allowed(const Page& page, std::string_view key) const { return call(page, key).has_value(); }

  const Page start_page{"main", true, ""};
  // The path, query and fragment show that the granted pattern covers more than the server's root
  // page.
  const Page chat_page{"main", false, "https://chat.kivo.ai/app?chatId=42#top"};
};

TEST_F(GateTest, StartPageReachesItsCommandsButNotTheRemoteOnes) {
  for (const char* key :
       {"get_bootstrap_state", "set_server_url", "check_server_reachable", "navigate_to",
        "plugin:event|listen", "plugin:dialog|message", "plugin:os|platform",
        "plugin:window-state|restore_state", "plugin:shell|open"}) {
    EXPECT_TRUE(allowed(start_page, key)) << key;
  }
  // The two summary commands exist as grants, but for remote pages, as the next test shows. Grants
  // go by single command and not by plugin: "plugin:os|platform" is open to this page and
  // "plugin:os|hostname" is not.
  for (const char* key : {"get_local_project_summary", "list_local_project_summaries",
                          "plugin:os|hostname", "plugin:window|start_dragging"}) {
    EXPECT_FALSE(allowed(start_page, key)) << key;
  }
}

TEST_F(GateTest, PublicChatServerPagesGetGroupsBCDE) {
  for (const char* key :
       {"check_server_reachable", "connect_local_project", "disconnect_local_project",
        "get_local_node_identity", "log_from_frontend", "open_in_browser",
        "pick_project_local_folder", "set_active_local_project", "start_drag_window",
        "toggle_menu_bar", "get_local_project_summary", "list_local_project_summaries",
        "plugin:event|listen", "plugin:window|title", "plugin:app|hostkit_version",
        "plugin:shell|open"}) {
    EXPECT_TRUE(allowed(chat_page, key)) << key;
  }
  // Being in the main window is not enough: "set_server_url" and "navigate_to" are open to the
  // start page in that same window and closed to the chat server. "plugin:window|start_dragging"
  // is refused although the application's own "start_drag_window" is granted above.
  for (const char* key : {"set_server_url", "install_pack", "navigate_to", "plugin:dialog|open",
                          "plugin:dialog|message", "plugin:os|platform",
                          "plugin:window-state|filename", "plugin:window|start_dragging"}) {
    EXPECT_FALSE(allowed(chat_page, key)) << key;
  }
}

TEST_F(GateTest, OtherPagesAndWindowsAreRefusedEverything) {
  // A page needs both the right window and the right origin. Labels are compared as a whole and by
  // case, so "Main" and "main2" fail. The scheme counts, and a host that merely begins with the
  // granted name is another host. The granted server itself is refused in a window with a
  // different label.
  const std::vector<Page> refused{
      {"main", false, "https://chat.example.com/app?chatId=1"},  // a server the user configured
      {"main", false, "http://chat.kivo.ai/"},                   // not https
      {"main", false, "https://chat.kivo.ai.evil.example/"},     // another host
      {"main", false, "http://127.0.0.1:3000/"},
      {"kivo-0f8fad5b-d9cb-469f-a165-70867728950e", true, ""},
      {"kivo-0f8fad5b-d9cb-469f-a165-70867728950e", false, "https://chat.kivo.ai/"},
      {"Main", true, ""},
      {"main2", true, ""},
  };
  for (const auto& page : refused) {
    // These keys are open to the start page, the chat page or both in the tests above, so a
    // refusal here comes from the page and not from a missing grant.
    for (const char* key : {"check_server_reachable", "plugin:event|listen", "start_drag_window",
                            "get_bootstrap_state", "plugin:shell|open"}) {
      EXPECT_FALSE(allowed(page, key)) << page.window << " " << page.address << " " << key;
    }
  }
}

TEST_F(GateTest, UngrantedCommandsAreRefusedByTheGateWithTheirKey) {
  // A real command without a grant and a name that does not exist get the same answer, so a page
  // cannot tell them apart.
  for (const char* key : {"llama_run_inference", "probe_url", "gemma_is_model_ready",
                          "no_such_command", "plugin:llama-inference|run_inference"}) {
    const auto result = call(start_page, key);
    ASSERT_FALSE(result.has_value()) << key;
    // The key appears in the error as it was asked for, with the plugin prefix where there is one.
    EXPECT_EQ(result.error(), "Command " + std::string(key) + " not allowed by ACL");
  }
}

}  // namespace
}  // namespace kivo::manifest
