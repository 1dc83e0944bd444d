// Menu trees: building entries and finding them by identifier at any depth.
#include "framework/core/menu.h"

#include <gtest/gtest.h>

namespace hostkit {
namespace {

TEST(Menu, FindReachesEntriesAtAnyDepthAndSkipsEntriesWithoutId) {
  Menu menu;
  menu.entries.push_back(MenuEntry::submenu(
      "File", {MenuEntry::item("open", "Open", "CmdOrCtrl+O"),
               MenuEntry::submenu("Recent", {MenuEntry::check("debug", "Debug log", true)}),
               MenuEntry::predefined_item(PredefinedItem::Separator)}));
  menu.entries.push_back(MenuEntry::item("about", "About"));

  ASSERT_NE(menu.find("open"), nullptr);
  EXPECT_EQ(menu.find("open")->accelerator, "CmdOrCtrl+O");
  MenuEntry* debug = menu.find("debug");
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->kind, MenuEntryKind::Check);
  EXPECT_TRUE(debug->checked);
  EXPECT_EQ(menu.find("about")->text, "About");
  // Submenus and predefined items made without an identifier are never found by "".
  EXPECT_EQ(menu.find(""), nullptr);
  EXPECT_EQ(menu.find("missing"), nullptr);

  // The pointer is into the tree: a change through it is seen by the next look-up.
  debug->checked = false;
  const Menu& view = menu;
  EXPECT_FALSE(view.find("debug")->checked);
}

TEST(Menu, DefaultMenuCarriesTheAppNameAndItsWindowAndHelpSubmenus) {
  const Menu menu = default_menu("Kivo");
  std::vector<std::string> titles;
  for (const auto& entry : menu.entries) {
    EXPECT_TRUE(entry.is_submenu());
    titles.push_back(entry.text);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  const MenuEntry* window = menu.find(WINDOW_SUBMENU_ID);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->text, "Window");
  const MenuEntry* help = menu.find(HELP_SUBMENU_ID);
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->children.size(), 1u);
  EXPECT_EQ(help->children[0].predefined, PredefinedItem::About);
  EXPECT_EQ(help->children[0].text, "About Kivo");
  EXPECT_EQ(menu.entries[0].children[1].text, "Quit Kivo");
  EXPECT_EQ(menu.entries[0].children[1].predefined, PredefinedItem::Quit);
}

}  // namespace
}  // namespace hostkit
