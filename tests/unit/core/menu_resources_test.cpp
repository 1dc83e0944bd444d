// The table of menu objects that pages make: kinds, items, refusals, ids and the tree a runtime
// builds from a page's menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/core/menu_resources.h"

namespace hostkit {
namespace {

using Object = MenuResources::Object;

MenuObjectOptions named(std::string id, std::string text = {}) {
  MenuObjectOptions options;
  options.id = std::move(id);
  options.text = std::move(text);
  return options;
}

std::vector<std::string> ids_of(const MenuObject& menu) {
  std::vector<std::string> ids;
  for (const auto& child : menu.children)
    ids.push_back(child->id);
  return ids;
}

// A menu "bar" holding "a" and submenu "sub"; "sub" holds "c"; "b" and "inner" (a submenu)
// stand apart.
struct Fixture {
  MenuResources table;
  Object bar = table.create(MenuObjectKind::Menu, named("bar")).second;
  Object a = table.create(MenuObjectKind::Item, named("a", "A")).second;
  Object b = table.create(MenuObjectKind::Check, named("b", "B")).second;
  Object c = table.create(MenuObjectKind::Item, named("c", "C")).second;
  Object sub = table.create(MenuObjectKind::Submenu, named("sub", "Sub")).second;
  Object inner = table.create(MenuObjectKind::Submenu, named("inner", "Inner")).second;

  Fixture() {
    EXPECT_TRUE(MenuResources::insert(*sub, {c}, std::nullopt));
    EXPECT_TRUE(MenuResources::insert(*bar, {a, sub}, std::nullopt));
  }
};

TEST(MenuResources, ItemsAreInsertedRemovedAndRefusedAsAWhole) {
  struct Case {
    const char* name;
    std::function<std::expected<void, std::string>(Fixture&)> change;
    std::vector<std::string> bar_after;  // the bar's items afterwards
    std::string refusal;                 // empty when the change is made
  };
  const std::vector<Case> cases = {
      {"append",
       [](Fixture& f) { return MenuResources::insert(*f.bar, {f.b}, std::nullopt); },
       {"a", "sub", "b"},
       ""},
      {"prepend two",
       [](Fixture& f) {
         return MenuResources::insert(*f.bar, {f.b, f.c}, 0);
       },
       {"b", "c", "a", "sub"},
       ""},
      {"insert at the end",
       [](Fixture& f) { return MenuResources::insert(*f.bar, {f.b}, 2); },
       {"a", "sub", "b"},
       ""},
      {"past the end",
       [](Fixture& f) { return MenuResources::insert(*f.bar, {f.b}, 3); },
       {"a", "sub"},
       "position 3 is past the end of the menu (2 items)"},
      {"a menu as an item",
       [](Fixture& f) {
         return MenuResources::insert(*f.sub, {f.b, f.bar}, std::nullopt);
       },
       {"a", "sub"},
       "a menu cannot be an item; use a submenu"},
      {"a submenu into itself",
       [](Fixture& f) { return MenuResources::insert(*f.sub, {f.sub}, std::nullopt); },
       {"a", "sub"},
       "a submenu cannot hold itself"},
      {"a submenu into one below it",
       [](Fixture& f) {
         EXPECT_TRUE(MenuResources::insert(*f.sub, {f.inner}, std::nullopt));
         return MenuResources::insert(*f.inner, {f.sub}, std::nullopt);
       },
       {"a", "sub"},
       "a submenu cannot hold itself"},
      {"items into an item",
       [](Fixture& f) { return MenuResources::insert(*f.a, {f.b}, std::nullopt); },
       {"a", "sub"},
       "only a menu or a submenu holds items"},
      {"remove", [](Fixture& f) { return MenuResources::remove(*f.bar, *f.a); }, {"sub"}, ""},
      {"remove what the menu does not hold",
       [](Fixture& f) { return MenuResources::remove(*f.bar, *f.c); },
       {"a", "sub"},
       "the item is not in this menu"},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto result = c.change(f);
    EXPECT_EQ(result ? std::string() : result.error(), c.refusal) << c.name;
    EXPECT_EQ(ids_of(*f.bar), c.bar_after) << c.name;
  }
}

TEST(MenuResources, RemoveAtAndFindReachIntoSubmenus) {
  Fixture f;
  EXPECT_EQ(MenuResources::find(*f.bar, "c"), f.c);
  EXPECT_EQ(MenuResources::find(*f.bar, "b"), nullptr);
  EXPECT_EQ(MenuResources::remove_at(*f.bar, 2), nullptr);
  EXPECT_EQ(MenuResources::remove_at(*f.bar, 0), f.a);
  EXPECT_EQ(ids_of(*f.bar), std::vector<std::string>{"sub"});
}

TEST(MenuResources, ObjectsAreCheckedByKindAndStayInMenusAfterTheirIdIsClosed) {
  Fixture f;
  EXPECT_TRUE(f.table.get(f.a->rid, MenuObjectKind::Item));
  EXPECT_EQ(f.table.get(f.a->rid, MenuObjectKind::Check).error(),
            "menu resource " + std::to_string(f.a->rid) + " is a MenuItem, not a Check");
  EXPECT_EQ(f.table.get(999, MenuObjectKind::Item).error(), "no menu resource with id 999");

  const auto rid = f.c->rid;
  EXPECT_TRUE(f.table.close(rid));
  EXPECT_FALSE(f.table.close(rid));
  EXPECT_FALSE(f.table.get(rid, MenuObjectKind::Item));
  // Still in its submenu, and named again by the same id when a page reaches it there.
  EXPECT_EQ(MenuResources::find(*f.bar, "c"), f.c);
  EXPECT_EQ(f.table.id_of(f.c), rid);
  EXPECT_EQ(*f.table.get(rid, MenuObjectKind::Item), f.c);
}

TEST(MenuResources, GeneratedIdsAreUniqueAndEventsFindEveryObjectWithTheId) {
  MenuResources table([next = 100u]() mutable { return next += 2; });
  auto [first_rid, first] = table.create(MenuObjectKind::Item, {});
  auto [second_rid, second] = table.create(MenuObjectKind::Item, {});
  EXPECT_EQ(first_rid, 102u);
  EXPECT_EQ(second_rid, 104u);
  EXPECT_NE(first->id, second->id);
  auto twin = table.create(MenuObjectKind::Check, named(first->id)).second;
  EXPECT_EQ(table.with_item_id(first->id), (std::vector<Object>{first, twin}));
  const std::string id = first->id;
  first.reset();
  table.close(first_rid);
  EXPECT_EQ(table.with_item_id(id), std::vector<Object>{twin});  // nothing holds the first now
}

TEST(MenuResources, TheRuntimeTreeCarriesKindsStatesAndOnlyACheckItemsMark) {
  MenuResources table;
  MenuObjectOptions check = named("check", "Check");
  check.checked = true;
  check.enabled = false;
  check.accelerator = "CmdOrCtrl+K";
  MenuObjectOptions plain = named("plain", "Plain");
  plain.checked = true;  // has no meaning for a plain item
  MenuObjectOptions quit;
  quit.predefined = PredefinedItem::Quit;
  MenuObjectOptions icon = named("icon", "Icon");
  icon.icon = OwnedRgbaImage{std::vector<std::uint8_t>(4, 0xFF), 1, 1};
  auto menu = table.create(MenuObjectKind::Menu, {}).second;
  auto sub = table.create(MenuObjectKind::Submenu, named("sub", "Sub")).second;
  ASSERT_TRUE(MenuResources::insert(*sub,
                                    {table.create(MenuObjectKind::Check, check).second,
                                     table.create(MenuObjectKind::Item, plain).second,
                                     table.create(MenuObjectKind::Predefined, quit).second,
                                     table.create(MenuObjectKind::Icon, icon).second},
                                    std::nullopt));
  ASSERT_TRUE(MenuResources::insert(*menu, {sub}, std::nullopt));

  const Menu tree = menu_of(*menu);
  ASSERT_EQ(tree.entries.size(), 1u);
  const MenuEntry& s = tree.entries[0];
  EXPECT_EQ(s.kind, MenuEntryKind::Submenu);
  EXPECT_EQ(s.text, "Sub");
  ASSERT_EQ(s.children.size(), 4u);
  EXPECT_EQ(s.children[0].kind, MenuEntryKind::Check);
  EXPECT_TRUE(s.children[0].checked);
  EXPECT_FALSE(s.children[0].enabled);
  EXPECT_EQ(s.children[0].accelerator, "CmdOrCtrl+K");
  EXPECT_EQ(s.children[1].kind, MenuEntryKind::Normal);
  EXPECT_FALSE(s.children[1].checked);
  EXPECT_EQ(s.children[2].kind, MenuEntryKind::Predefined);
  EXPECT_EQ(s.children[2].predefined, PredefinedItem::Quit);
  ASSERT_TRUE(s.children[3].icon);
  EXPECT_EQ(s.children[3].icon->width, 1u);
}

TEST(MenuResources, NamesOfKindsAndPredefinedItemsRoundTrip) {
  for (auto kind : {MenuObjectKind::Menu, MenuObjectKind::Submenu, MenuObjectKind::Item,
                    MenuObjectKind::Check, MenuObjectKind::Icon, MenuObjectKind::Predefined}) {
    EXPECT_EQ(menu_object_kind_from_name(menu_object_kind_name(kind)), kind);
  }
  EXPECT_EQ(menu_object_kind_from_name("menu"), std::nullopt);
  EXPECT_EQ(predefined_item_from_name("SelectAll"), PredefinedItem::SelectAll);
  EXPECT_EQ(predefined_item_from_name("Bogus"), std::nullopt);
}

}  // namespace
}  // namespace hostkit
