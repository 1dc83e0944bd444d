/*
 * Checks the table that granted_keys() returns: its size and order, which kind of page each key is
 * open to, and its agreement with the permission manifests. The fixture's constructor folds the
 * rows into a map from key to Pages, and the tests read that map. Only the order test goes back to
 * the raw rows, because a sorted map cannot show how they were ordered. The last test builds the
 * manifests and looks each key up there, so a grant without a matching permission fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "manifest/permission_manifests.h"
#include "manifest/resolved_grants.h"

namespace kivo::manifest {
namespace {

// The three kinds exclude one another: a key open to both pages counts as Both and not also as
// Local or Remote. The counts below therefore add up to the number of keys.
enum class Pages { Local, Remote, Both };

class GrantedKeysTest : public ::testing::Test {
 protected:
  // GoogleTest builds a fresh fixture for each test, so these row checks run every time. They use
  // EXPECT_ because the ASSERT_ macros return from the function and cannot be used in a
  // constructor.
  GrantedKeysTest() {
    for (const auto& granted : granted_keys()) {
      // A row with neither flag would end up as Remote in the expression below, so it has to be
      // reported here.
      EXPECT_TRUE(granted.local || granted.remote) << granted.key;
      const Pages pages = granted.local && granted.remote
                              ? Pages::Both
                              : (granted.local ? Pages::Local : Pages::Remote);
      // emplace keeps the first row and returns false for a repeat, which would otherwise vanish
      // from the map unnoticed.
      EXPECT_TRUE(by_key.emplace(granted.key, pages).second) << "repeated " << granted.key;
    }
  }

  std::map<std::string, Pages> by_key;
};

TEST_F(GrantedKeysTest, OneHundredThirtyFiveKeysInByteOrder) {
  const auto keys = granted_keys();
  EXPECT_EQ(keys.size(), 135U);
  // is_sorted accepts equal neighbours; repeated keys are caught by the constructor instead.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
  std::map<Pages, int> counts;
  for (const auto& [key, pages] : by_key)
    ++counts[pages];
  // The three sums are 30, 103 and 2, which make the 135 checked above. Adding or moving a grant
  // means changing its sum here, and the total too if the number of keys changes.
  EXPECT_EQ(counts[Pages::Local], 17 + 13);     // groups A and F
  EXPECT_EQ(counts[Pages::Both], 10 + 92 + 1);  // groups B, D and E
  EXPECT_EQ(counts[Pages::Remote], 2);          // group C
}

TEST_F(GrantedKeysTest, GroupMembership) {
  const std::vector<std::pair<std::string, Pages>> cases{
      // Start page.
      {"get_bootstrap_state", Pages::Local},
      {"set_server_url", Pages::Local},
      {"navigate_to", Pages::Local},
      {"install_pack", Pages::Local},
      {"check_server_reachable", Pages::Both},
      {"start_drag_window", Pages::Both},
      {"toggle_menu_bar", Pages::Both},
      {"get_local_project_summary", Pages::Remote},
      {"list_local_project_summaries", Pages::Remote},
      // Facilities.
      {"plugin:event|listen", Pages::Both},
      {"plugin:event|emit_to", Pages::Both},
      {"plugin:app|hostkit_version", Pages::Both},
      {"plugin:window|internal_toggle_maximize", Pages::Both},
      {"plugin:webview|internal_toggle_devtools", Pages::Both},
      {"plugin:menu|set_as_help_menu_for_nsapp", Pages::Both},
      {"plugin:resources|close", Pages::Both},
      {"plugin:shell|open", Pages::Both},
      // Plugins for the built-in pages only.
      {"plugin:dialog|message", Pages::Local},
      {"plugin:dialog|open", Pages::Local},
      {"plugin:dialog|save", Pages::Local},
      {"plugin:os|platform", Pages::Local},
      {"plugin:window-state|filename", Pages::Local},
      {"plugin:window-state|save_window_state", Pages::Local},
  };
  // The kind must match exactly, so a Local key that is widened to Both fails just as a missing
  // key does.
  for (const auto& [key, pages] : cases) {
    const auto it = by_key.find(key);
    ASSERT_NE(it, by_key.end()) << key;
    EXPECT_EQ(it->second, pages) << key;
  }
}

TEST_F(GrantedKeysTest, NothingOutsideTheDefaultGroupsIsGranted) {
  // Having a permission in a manifest is not enough to be granted: the app manifest does hold
  // allow-probe-url, for example. The dialog names ask and confirm are absent because their
  // permissions list the command message, and keys are made from commands.
  for (const char* key : {"llama_initialize_model",
                          "llama_is_model_ready",
                          "llama_run_inference",
                          "gemma_initialize_model",
                          "gemma_is_model_ready",
                          "gemma_run_inference",
                          "probe_url",
                          "scrape_fetch_page",
                          "plugin:llama-inference|run_inference",
                          "plugin:shell|execute",
                          "plugin:shell|kill",
                          "plugin:shell|spawn",
                          "plugin:shell|stdin_write",
                          "plugin:os|hostname",
                          "plugin:window|start_dragging",
                          "plugin:window|create",
                          "plugin:window|close",
                          "plugin:window|set_size",
                          "plugin:webview|create_webview",
                          "plugin:app|app_hide",
                          "plugin:app|app_show",
                          "plugin:dialog|ask",
                          "plugin:dialog|confirm",
                          "plugin:core|default"}) {
    EXPECT_FALSE(by_key.contains(key)) << key;
  }
}

// Every plugin key names a command that some "allow-" permission of its manifest allows, so
// the grants stay the resolution of the manifests.
TEST_F(GrantedKeysTest, EveryPluginKeyIsAllowedByItsManifest) {
  const auto manifests = build_permission_manifests();
  for (const auto& [key, pages] : by_key) {
    if (!key.starts_with("plugin:")) {
      // Application commands have no plugin prefix, so the permission name is built from the key:
      // set_server_url becomes allow-set-server-url.
      const std::string permission = [&] {
        std::string name = "allow-" + key;
        std::replace(name.begin(), name.end(), '_', '-');
        return name;
      }();
      EXPECT_TRUE(manifests.at("__app-acl__").permissions.contains(permission)) << key;
      continue;
    }
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // The prefix "plugin:" is 7 characters long. In "plugin:event|listen" the bar is at 12, so the
    // plugin is the 5 characters "event" and the command is "listen".
    const std::string plugin = key.substr(7, bar - 7);
    const std::string command = key.substr(bar + 1);
    auto it = manifests.find(plugin);
    // Keys leave out the "core:" that the framework's own manifests carry: "event" is found as
    // "core:event", while "dialog" is found at the first try.
    if (it == manifests.end()) it = manifests.find("core:" + plugin);
    ASSERT_NE(it, manifests.end()) << key;
    // Searches the command lists and not the identifiers, since a permission may allow a command
    // of another name, as allow-ask does with message.
    const bool allowed = std::any_of(
        it->second.permissions.begin(), it->second.permissions.end(), [&](const auto& entry) {
          return std::find(entry.second.allowed_commands.begin(),
                           entry.second.allowed_commands.end(),
                           command) != entry.second.allowed_commands.end();
        });
    EXPECT_TRUE(allowed) << key;
  }
}

}  // namespace
}  // namespace kivo::manifest
