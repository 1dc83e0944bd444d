/*
 * Checks how the shell's items are merged into a menu bar and what the tray menu holds. The menu
 * bar tests build a Menu, let add_shell_menu_items change it in place and read it back through the
 * small helpers. The first flag sets the check mark of the menu bar item, the second decides
 * whether a Debug submenu is added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/menu/app_menu.h"
#include "src/windows/tray_icon.h"

namespace kivo {
namespace {

using hostkit::Menu;
using hostkit::MenuEntry;
using hostkit::MenuEntryKind;

// Lists the top-level texts in menu order, without going into submenus.
std::vector<std::string> titles(const Menu& menu) {
  std::vector<std::string> out;
  for (const auto& entry : menu.entries)
    out.push_back(entry.text);
  return out;
}

std::vector<std::string> child_ids(const MenuEntry& submenu) {
  std::vector<std::string> out;
  for (const auto& child : submenu.children)
    out.push_back(child.id);
  return out;
}

// The reference points into the given menu, so it is valid only while that menu lives and its
// entries stay in place. A missing title throws, which fails the test instead of handing back a
// bad reference.
const MenuEntry& titled(const Menu& menu, std::string_view title) {
  for (const auto& entry : menu.entries) {
    if (entry.text == title) return entry;
  }
  throw std::runtime_error("no submenu " + std::string(title));
}

TEST(AppMenu, ShellItemsJoinTheDefaultSubmenus) {
  Menu menu = hostkit::default_menu("Kivo");
  // Copied before the change, so that the sizes before and after can be compared.
  const Menu original = menu;
  add_shell_menu_items(menu, false, true);

  // Debug is the one new top-level entry; File, Window and Help already exist in the default menu
  // and are extended.
  EXPECT_EQ(menu.entries.size(), original.entries.size() + 1);
  EXPECT_EQ(menu.entries.back().text, "Debug");
  EXPECT_EQ(child_ids(menu.entries.back()),
            (std::vector<std::string>{"toggle_devtools", "open_debug_log"}));
  EXPECT_EQ(menu.entries.back().children[0].accelerator, "F12");

  const MenuEntry& file = titled(menu, "File");
  // Asserted first because the next lines take four elements and index up to 3.
  ASSERT_GE(file.children.size(), 4u);
  const std::vector<std::string> file_ids = child_ids(file);
  // The shell's items go in front of the default File items, while in Window and Help they go to
  // the end.
  EXPECT_EQ(std::vector<std::string>(file_ids.begin(), file_ids.begin() + 4),
            (std::vector<std::string>{"new_chat", "new_window", "open_settings", "open_credits"}));
  EXPECT_EQ(file.children.size(), titled(original, "File").children.size() + 4);
  EXPECT_EQ(file.children[0].accelerator, "CmdOrCtrl+N");
  EXPECT_EQ(file.children[1].accelerator, "CmdOrCtrl+Shift+N");
  EXPECT_EQ(file.children[2].text, "Settings...");
  EXPECT_EQ(file.children[2].accelerator, "CmdOrCtrl+Comma");
  EXPECT_EQ(file.children[3].text, "Credits / Referral Link");

  const MenuEntry& window = titled(menu, "Window");
  EXPECT_EQ(window.children.back().id, "show_menu_bar");
  EXPECT_EQ(window.children.back().kind, MenuEntryKind::Check);
  EXPECT_FALSE(window.children.back().checked);

  const MenuEntry& help = titled(menu, "Help");
  EXPECT_EQ(help.children.back().id, "open_docs");
  EXPECT_EQ(help.children.back().text, "Kivo Documentation");
}

TEST(AppMenu, NoDebugSubmenuOutsideDebugMode) {
  Menu menu = hostkit::default_menu("Kivo");
  add_shell_menu_items(menu, true, false);
  for (const auto& entry : menu.entries)
    EXPECT_NE(entry.text, "Debug");
  EXPECT_TRUE(titled(menu, "Window").children.back().checked);
}

TEST(AppMenu, MissingSubmenusAreMadeInTheirPlaces) {
  // File is expected at the front and Window directly before Help, with Tail still last.
  Menu with_help{{MenuEntry::submenu("Edit", {}),
                  MenuEntry::submenu("Help", {}, std::string(hostkit::HELP_SUBMENU_ID)),
                  MenuEntry::submenu("Tail", {})}};
  add_shell_menu_items(with_help, true, false);
  EXPECT_EQ(titles(with_help),
            (std::vector<std::string>{"File", "Edit", "Window", "Help", "Tail"}));
  const MenuEntry& file = with_help.entries[0];
  // Four shell items plus a closing Close Window entry, which a newly made File submenu gets.
  ASSERT_EQ(file.children.size(), 5u);
  EXPECT_EQ(file.children[4].kind, MenuEntryKind::Predefined);
  EXPECT_EQ(file.children[4].predefined, hostkit::PredefinedItem::CloseWindow);

  Menu bare{{MenuEntry::submenu("Edit", {})}};
  add_shell_menu_items(bare, true, false);
  // Without a Help submenu to stand before, Window is appended and a new Help follows it, carrying
  // the known help id.
  EXPECT_EQ(titles(bare), (std::vector<std::string>{"File", "Edit", "Window", "Help"}));
  EXPECT_EQ(bare.entries[3].id, hostkit::HELP_SUBMENU_ID);
  EXPECT_EQ(child_ids(bare.entries[2]), (std::vector<std::string>{"show_menu_bar"}));
}

TEST(AppMenu, SubmenuLookupsMatchExactTitlesOfSubmenusOnly) {
  // The first entry has the right title but is a plain item, and the second differs in case, so
  // the File lookup has to pass over both and stop at "second".
  std::vector<MenuEntry> entries{MenuEntry::item("x", "File"), MenuEntry::submenu("file", {}),
                                 MenuEntry::submenu("File", {}, "second"),
                                 MenuEntry::submenu("Help", {})};
  ASSERT_NE(find_file_submenu(entries), nullptr);
  EXPECT_EQ(find_file_submenu(entries)->id, "second");
  EXPECT_EQ(find_window_submenu(entries), nullptr);
  // The position counts entries of every kind, so the plain item at 0 is included.
  EXPECT_EQ(help_submenu_position(entries), 3u);
}

TEST(TrayMenu, HoldsItsSevenEntriesInOrder) {
  const Menu menu = tray_menu();
  ASSERT_EQ(menu.entries.size(), 7u);
  EXPECT_EQ(menu.entries[0].id, "tray_open_app");
  EXPECT_EQ(menu.entries[0].text, "Open Kivo");
  EXPECT_EQ(menu.entries[1].text, "Open Chat Window");
  EXPECT_EQ(menu.entries[2].text, "Open Credits");
  EXPECT_EQ(menu.entries[3].predefined, hostkit::PredefinedItem::Separator);
  EXPECT_EQ(menu.entries[4].id, "tray_show_in_menu_bar");
  // The entry shows a check mark but is disabled, so it displays a state the user cannot change
  // from here.
  EXPECT_TRUE(menu.entries[4].checked);
  EXPECT_FALSE(menu.entries[4].enabled);
  EXPECT_EQ(menu.entries[5].predefined, hostkit::PredefinedItem::Separator);
  EXPECT_EQ(menu.entries[6].predefined, hostkit::PredefinedItem::Quit);
  EXPECT_EQ(menu.entries[6].text, "Quit Kivo");
}

}  // namespace
}  // namespace kivo
