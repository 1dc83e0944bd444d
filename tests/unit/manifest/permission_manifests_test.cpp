/*
 * Pins down the map that build_permission_manifests() returns: the manifest names, how many
 * permissions each holds, how permissions are named and what the default groups contain. A
 * manifest maps identifiers to entries with a list of allowed and a list of denied commands, and
 * may have a default group whose members name its own permissions or the default group of another
 * manifest. The fixture builds the map anew for each test, which then walks all of it or picks one
 * manifest by name. The counts catch a lost or extra entry, the other tests one that is wrong.
 */
#include "manifest/permission_manifests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::manifest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PermissionManifestsTest : public ::testing::Test {
 protected:
  const hostkit::ManifestMap manifests = build_permission_manifests();

  // Hands out a reference into the fixture's map, valid for as long as the test runs. The name
  // must be that of an existing manifest, in full, such as "core:window" and not "window".
  const hostkit::PermissionManifest& manifest(std::string_view name) const {
    const auto it = manifests.find(name);
    EXPECT_NE(it, manifests.end()) << name;
    return it->second;
  }
};

TEST_F(PermissionManifestsTest, SixteenManifestsInByteOrderWithTheirPermissionCounts) {
  struct Expected {
    std::string name;
    std::size_t permissions;
    std::size_t default_members;  // 0: no default group
  };
  // The rows must stand in the map's own order, since the loop below walks both side by side. Each
  // permission count is even because every name has an allow and a deny half: the 10 of "shell"
  // are 5 names. "core" is the reverse of "__app-acl__": it has default members but no permissions
  // of its own.
  const std::vector<Expected> expected{{"__app-acl__", 74, 0},    {"core", 0, 9},
                                       {"core:app", 30, 8},       {"core:event", 8, 4},
                                       {"core:image", 10, 5},     {"core:menu", 44, 22},
                                       {"core:path", 16, 8},      {"core:resources", 2, 1},
                                       {"core:tray", 24, 12},     {"core:webview", 36, 4},
                                       {"core:window", 156, 28},  {"dialog", 10, 3},
                                       {"llama-inference", 6, 0}, {"os", 16, 7},
                                       {"shell", 10, 1},          {"window-state", 6, 3}};

  // Has to stop the test on a mismatch: the loop advances the map's iterator once per expected row
  // and would run past the end of a shorter map.
  ASSERT_EQ(manifests.size(), expected.size());
  std::size_t total = 0;
  auto it = manifests.begin();
  for (const auto& want : expected) {
    SCOPED_TRACE(want.name);
    EXPECT_EQ(it->first, want.name);
    EXPECT_EQ(it->second.permissions.size(), want.permissions);
    if (want.default_members == 0) {
      EXPECT_FALSE(it->second.default_group.has_value());
    } else {
      // Fatal, unlike most checks here, because the lines after it read the group.
      ASSERT_TRUE(it->second.default_group.has_value());
      EXPECT_EQ(it->second.default_group->identifier, "default");
      EXPECT_EQ(it->second.default_group->description, "");
      EXPECT_EQ(it->second.default_group->members.size(), want.default_members);
    }
    EXPECT_THAT(it->second.named_groups, IsEmpty());
    EXPECT_FALSE(it->second.global_scope_schema.has_value());
    total += it->second.permissions.size();
    ++it;
  }
  // The sum of the permission column above, 224 names with two halves each. A change to any row
  // has to be carried over to this number.
  EXPECT_EQ(total, 448U);
}

// Every permission follows the naming rule: "allow-M" allows, "deny-M" denies exactly the
// command M with "-" turned into "_", and carries nothing else.
TEST_F(PermissionManifestsTest, EveryPermissionFollowsTheNamingRule) {
  for (const auto& [name, manifest] : manifests) {
    for (const auto& [identifier, entry] : manifest.permissions) {
      SCOPED_TRACE(name + " " + identifier);
      EXPECT_EQ(entry.identifier, identifier);
      EXPECT_FALSE(entry.version.has_value());
      EXPECT_FALSE(entry.description.has_value());
      EXPECT_FALSE(entry.scope_allow.has_value());
      EXPECT_FALSE(entry.scope_deny.has_value());
      EXPECT_FALSE(entry.platforms.has_value());

      const bool allow = identifier.starts_with("allow-");
      // Fatal because the cut below assumes one of the two prefixes; any other identifier would
      // lose the wrong characters.
      ASSERT_TRUE(allow || identifier.starts_with("deny-"));
      // "allow-" has 6 characters and "deny-" has 5. From allow-set-server-url this leaves
      // set-server-url, and the loop turns it into set_server_url.
      std::string command = identifier.substr(allow ? 6 : 5);
      for (char& c : command)
        c = c == '-' ? '_' : c;
      // The one exception to the rule: these two names have their own permissions, but the command
      // behind them is message.
      if (name == "dialog" && (command == "ask" || command == "confirm")) command = "message";

      // The prefix decides which list must hold exactly the one command, and the other list must
      // be empty. An entry with its lists swapped thus fails both checks.
      const auto& listed = allow ? entry.allowed_commands : entry.denied_commands;
      const auto& other = allow ? entry.denied_commands : entry.allowed_commands;
      EXPECT_THAT(listed, ElementsAre(command));
      EXPECT_THAT(other, IsEmpty());
      // Both halves of every name exist.
      const std::string twin = (allow ? "deny-" : "allow-") + identifier.substr(allow ? 6 : 5);
      // Looking from each half to the other finds a missing half on either side: deny-open asks
      // for allow-open, and the reverse.
      EXPECT_TRUE(manifest.permissions.contains(twin)) << twin;
    }
  }
}

// Ask and confirm are variants of one message box, so granting or denying either acts on the
// command message. This is why the granted keys contain plugin:dialog|message but neither of the
// other two.
TEST_F(PermissionManifestsTest, DialogAskAndConfirmGovernTheMessageBox) {
  const auto& dialog = manifest("dialog").permissions;
  EXPECT_THAT(dialog.at("allow-ask").allowed_commands, ElementsAre("message"));
  EXPECT_THAT(dialog.at("allow-confirm").allowed_commands, ElementsAre("message"));
  EXPECT_THAT(dialog.at("deny-ask").denied_commands, ElementsAre("message"));
  EXPECT_THAT(dialog.at("deny-confirm").denied_commands, ElementsAre("message"));
  for (const auto& [identifier, entry] : dialog) {
    for (const auto& command : entry.allowed_commands)
      EXPECT_NE(command, "ask");
    for (const auto& command : entry.denied_commands)
      EXPECT_NE(command, "confirm");
  }
}

TEST_F(PermissionManifestsTest, AppManifestHoldsTheNamesWithoutACommand) {
  // These permissions exist without being granted: GrantedKeysTest expects no key for any of the
  // five names in the loop.
  const auto& app = manifest("__app-acl__").permissions;
  for (const char* name : {"probe-url", "scrape-fetch-page", "gemma-initialize-model",
                           "gemma-is-model-ready", "gemma-run-inference"}) {
    EXPECT_TRUE(app.contains(std::string("allow-") + name)) << name;
    EXPECT_TRUE(app.contains(std::string("deny-") + name)) << name;
  }
  EXPECT_THAT(app.at("allow-check-server-reachable").allowed_commands,
              ElementsAre("check_server_reachable"));
  EXPECT_THAT(app.at("deny-scrape-fetch-page").denied_commands, ElementsAre("scrape_fetch_page"));
}

// An identifier is unique only inside its manifest, so allow-new has to be looked up together with
// the manifest's name. The command is stored bare, as "new", without the plugin it belongs to.
TEST_F(PermissionManifestsTest, SameIdentifierInSeveralManifestsNamesItsOwnCommand) {
  for (const char* name : {"core:image", "core:menu", "core:tray"}) {
    EXPECT_THAT(manifest(name).permissions.at("allow-new").allowed_commands, ElementsAre("new"));
  }
}

TEST_F(PermissionManifestsTest, DefaultGroupsLeaveOutWhatPagesMustNotReach) {
  // ElementsAre compares order as well as content, so reordering a default group fails here too.
  // The manifest has 8 names and the group lists 7 of them, so one has to be asked for explicitly.
  EXPECT_THAT(manifest("os").default_group->members,
              ElementsAre("allow-arch", "allow-exe-extension", "allow-family", "allow-locale",
                          "allow-os-type", "allow-platform", "allow-version"));
  // Of the 5 names in this manifest only open is in the default group, matching the granted keys,
  // where plugin:shell|open is present and execute, spawn, kill and stdin_write are not.
  EXPECT_THAT(manifest("shell").default_group->members, ElementsAre("allow-open"));
  EXPECT_THAT(manifest("core:webview").default_group->members,
              ElementsAre("allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                          "allow-internal-toggle-devtools"));
  // The members here are references to other manifests' default groups, which is how "core" can
  // have a default while its own permission table is empty.
  EXPECT_THAT(manifest("core").default_group->members,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
  EXPECT_THAT(manifest("core").permissions, IsEmpty());

  // The window default holds queries and one toggle; nothing that creates, moves, resizes,
  // closes or drags a window.
  const auto& window = manifest("core:window").default_group->members;
  for (const auto& member : window) {
    // Recognises queries by how the member starts or ends; those that share no such pattern are
    // listed by their full name. A new query with another form of name has to be added here.
    const bool query = member.starts_with("allow-is-") || member.ends_with("-position") ||
                       member.ends_with("-size") || member.ends_with("-monitor") ||
                       member.ends_with("-monitors") || member.ends_with("-point") ||
                       member == "allow-get-all-windows" || member == "allow-scale-factor" ||
                       member == "allow-title" || member == "allow-theme" ||
                       member == "allow-activity-name" || member == "allow-scene-identifier";
    EXPECT_TRUE(query || member == "allow-internal-toggle-maximize") << member;
  }
  // Order counts here as well: the toggle must be the last member of the group.
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

// A default member that names no permission of its manifest would grant nothing; catch typos
// in the tables.
TEST_F(PermissionManifestsTest, EveryDefaultMemberNamesAnExistingPermissionOrGroup) {
  for (const auto& [name, manifest] : manifests) {
    // Manifests without a default group, such as "llama-inference", have nothing to check.
    if (!manifest.default_group) continue;
    for (const auto& member : manifest.default_group->members) {
      SCOPED_TRACE(name + " -> " + member);
      // Splits at the last colon because manifest names contain one themselves:
      // "core:path:default" gives "core:path" and "default", where the first colon would give only
      // "core".
      const auto colon = member.rfind(':');
      if (colon == std::string::npos) {
        // A member without a colon belongs to the same manifest. It must also be an allow
        // permission, so a default group never denies anything.
        EXPECT_TRUE(manifest.permissions.contains(member));
        EXPECT_TRUE(member.starts_with("allow-"));
      } else {
        // Only the existence of the target's default group is checked here; its members get their
        // own turn when the outer loop reaches that manifest.
        const auto target = manifests.find(member.substr(0, colon));
        ASSERT_NE(target, manifests.end());
        EXPECT_EQ(member.substr(colon + 1), "default");
        EXPECT_TRUE(target->second.default_group.has_value());
      }
    }
  }
}

// The command carries the framework's name and sits in the default group, in line with
// plugin:app|hostkit_version being granted to both kinds of page.
TEST_F(PermissionManifestsTest, FrameworkVersionQueryIsNamedAfterTheFramework) {
  const auto& app = manifest("core:app");
  EXPECT_THAT(app.permissions.at("allow-hostkit-version").allowed_commands,
              ElementsAre("hostkit_version"));
  EXPECT_THAT(app.default_group->members,
              ElementsAre("allow-version", "allow-name", "allow-hostkit-version",
                          "allow-identifier", "allow-bundle-type", "allow-register-listener",
                          "allow-remove-listener", "allow-supports-multiple-windows"));
}

}  // namespace
}  // namespace kivo::manifest
