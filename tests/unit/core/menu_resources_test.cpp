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

// Sets the id and the text only; every other option keeps its default, so a test that needs more
// changes the result before it is used.
MenuObjectOptions named(std::string id, std::string text = {}) {
  MenuObjectOptions options;
  options.id = std::move(id);
  options.text = std::move(text);
  return options;
}

// Lists direct children only, in menu order. For the fixture's bar this is "a", "sub"; the "c"
// inside "sub" does not show.
std::vector<std::string> ids_of(const MenuObject& menu) {
  std::vector<std::string> ids;
  for (const auto& child : menu.children)
    ids.push_back(child->id);
  return ids;
}

// A menu "bar" holding "a" and submenu "sub"; "sub" holds "c"; "b" and "inner" (a submenu)
// stand apart.
Object made(MenuResources& table, MenuObjectKind kind, MenuObjectOptions options) {
  auto created = table.create(kind, std::move(options));
  EXPECT_TRUE(created) << created.error();
  return created->second;
}

// Members are built in the order they are declared, and that order matters: the table is given
// `resources`, and each object is made through the table. Every test or case that needs this tree
// makes its own, so changes to one do not reach another.
struct Fixture {
  ResourceTable resources;
  MenuResources table{resources};
  Object bar = made(table, MenuObjectKind::Menu, named("bar"));
  Object a = made(table, MenuObjectKind::Item, named("a", "A"));
  Object b = made(table, MenuObjectKind::Check, named("b", "B"));
  Object c = made(table, MenuObjectKind::Item, named("c", "C"));
  Object sub = made(table, MenuObjectKind::Submenu, named("sub", "Sub"));
  Object inner = made(table, MenuObjectKind::Submenu, named("inner", "Inner"));

  Fixture() {
    // No position means the items go at the end. `insert` is static and works on the menu object
    // itself, so it needs neither the table nor an id.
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
  // A position counts from 0 and may equal the number of items: the bar holds 2, so 2 adds at the
  // end and 3 is refused. Refusal texts are compared word for word, so rewording a message means
  // changing it here too.
  const std::vector<Case> cases = {
      {"append",
       [](Fixture& f) { return MenuResources::insert(*f.bar, {f.b}, std::nullopt); },
       {"a", "sub", "b"},
       ""},
      {"prepend two",
       [](Fixture& f) {
         // The list goes in as one block in its given order: {b, c} at 0 before {a, sub} gives b,
         // c, a, sub. That "c" already sits in "sub" does not stop the bar from taking it.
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
         // One unfit item is enough for the call to be refused: "b" could go in, but the bar, as a
         // top-level menu, cannot.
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
         // With "inner" placed in "sub", the next insert would close the ring sub, inner, sub. The
         // direct comparison of the case above would miss it, so the check has to look below the
         // item being added. A walk down such a ring would never end.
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
    // A new fixture for each case, since the change alters the tree and the expected lists all
    // start from "a", "sub".
    Fixture f;
    auto result = c.change(f);
    // Success is turned into an empty text, so one comparison covers both outcomes. The bar's
    // items are then compared after refusals too, which shows that a refused change leaves them as
    // they were.
    EXPECT_EQ(result ? std::string() : result.error(), c.refusal) << c.name;
    EXPECT_EQ(ids_of(*f.bar), c.bar_after) << c.name;
  }
}

TEST(MenuResources, RemoveAtAndFindReachIntoSubmenus) {
  Fixture f;
  EXPECT_EQ(MenuResources::find(*f.bar, "c"), f.c);
  // "b" exists in the same table but is in no menu, so a search that starts at the bar must not
  // find it.
  EXPECT_EQ(MenuResources::find(*f.bar, "b"), nullptr);
  // Position 2 is one past the last of two items. This gives null instead of an error text, and
  // the removal at 0 that follows still returns "a".
  EXPECT_EQ(MenuResources::remove_at(*f.bar, 2), nullptr);
  EXPECT_EQ(MenuResources::remove_at(*f.bar, 0), f.a);
  EXPECT_EQ(ids_of(*f.bar), std::vector<std::string>{"sub"});
}

TEST(MenuResources, ObjectsAreCheckedByKindAndStayInMenusAfterTheirIdIsClosed) {
  Fixture f;
  EXPECT_TRUE(f.table.get(f.a->rid, MenuObjectKind::Item));
  // The kind asked for must match the kind held, and the message gives both by name, "MenuItem"
  // for an item.
  EXPECT_EQ(f.table.get(f.a->rid, MenuObjectKind::Check).error(),
            "menu resource " + std::to_string(f.a->rid) + " is a MenuItem, not a Check");
  EXPECT_EQ(f.table.get(999, MenuObjectKind::Item).error(), "resource id 999 not found");

  // Kept in a local so that the closed id can still be tried and then compared with the new one.
  const auto rid = f.c->rid;
  EXPECT_TRUE(f.table.close(rid));
  EXPECT_FALSE(f.table.close(rid));
  EXPECT_FALSE(f.table.get(rid, MenuObjectKind::Item));
  // Still in its submenu, and named by a new id when a page reaches it there.
  EXPECT_EQ(MenuResources::find(*f.bar, "c"), f.c);
  // Closing took away the id, not the object, which "sub" still holds. The first call gives it a
  // new id, and the second call returns that same id, so asking repeatedly does not add further
  // entries.
  const auto again = f.table.id_of(f.c);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, rid);
  EXPECT_EQ(f.table.id_of(f.c), again);
  EXPECT_EQ(*f.table.get(*again, MenuObjectKind::Item), f.c);
}

TEST(MenuResources, GeneratedIdsAreUniqueAndEventsFindEveryObjectWithTheId) {
  ResourceTable resources;
  MenuResources table(resources);
  // Empty options carry no id, so the table has to generate one; two such items must differ both
  // in resource id and in item id.
  Object first = made(table, MenuObjectKind::Item, {});
  Object second = made(table, MenuObjectKind::Item, {});
  const auto first_rid = first->rid;
  EXPECT_NE(first_rid, second->rid);
  EXPECT_NE(first->id, second->id);
  // An id given by the caller may repeat one already in use. An event that carries only the item
  // id must then reach both objects, so the look-up returns a list.
  auto twin = made(table, MenuObjectKind::Check, named(first->id));
  EXPECT_EQ(table.with_item_id(first->id), (std::vector<Object>{first, twin}));
  // Copied before the reset, because the text belongs to the object about to go away.
  const std::string id = first->id;
  first.reset();
  // The first item is in no menu, so once the local pointer and the table's entry are gone nothing
  // keeps it alive. The look-up must then leave it out and still return the twin.
  table.close(first_rid);
  EXPECT_EQ(table.with_item_id(id), std::vector<Object>{twin});  // nothing holds the first now
}

TEST(MenuResources, TheRuntimeTreeCarriesKindsStatesAndOnlyACheckItemsMark) {
  ResourceTable resources;
  MenuResources table(resources);
  MenuObjectOptions check = named("check", "Check");
  check.checked = true;
  check.enabled = false;
  check.accelerator = "CmdOrCtrl+K";
  MenuObjectOptions plain = named("plain", "Plain");
  plain.checked = true;  // has no meaning for a plain item
  MenuObjectOptions quit;
  quit.predefined = PredefinedItem::Quit;
  MenuObjectOptions icon = named("icon", "Icon");
  // One pixel of RGBA takes four bytes, so 1 by 1 needs exactly the four given here.
  icon.icon = OwnedRgbaImage{std::vector<std::uint8_t>(4, 0xFF), 1, 1};
  auto menu = made(table, MenuObjectKind::Menu, {});
  auto sub = made(table, MenuObjectKind::Submenu, named("sub", "Sub"));
  ASSERT_TRUE(MenuResources::insert(
      *sub,
      {made(table, MenuObjectKind::Check, check), made(table, MenuObjectKind::Item, plain),
       made(table, MenuObjectKind::Predefined, quit), made(table, MenuObjectKind::Icon, icon)},
      std::nullopt));
  ASSERT_TRUE(MenuResources::insert(*menu, {sub}, std::nullopt));

  // The top menu does not become an entry itself: its children are the tree's entries, so there is
  // one, "sub", with the four items below it in the order they were inserted.
  const Menu tree = menu_of(*menu);
  ASSERT_EQ(tree.entries.size(), 1u);
  const MenuEntry& s = tree.entries[0];
  EXPECT_EQ(s.kind, MenuEntryKind::Submenu);
  EXPECT_EQ(s.text, "Sub");
  // The sizes are asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(s.children.size(), 4u);
  EXPECT_EQ(s.children[0].kind, MenuEntryKind::Check);
  EXPECT_TRUE(s.children[0].checked);
  EXPECT_FALSE(s.children[0].enabled);
  EXPECT_EQ(s.children[0].accelerator, "CmdOrCtrl+K");
  EXPECT_EQ(s.children[1].kind, MenuEntryKind::Normal);
  // The mark set on the plain item's options is dropped while the tree is built.
  EXPECT_FALSE(s.children[1].checked);
  EXPECT_EQ(s.children[2].kind, MenuEntryKind::Predefined);
  EXPECT_EQ(s.children[2].predefined, PredefinedItem::Quit);
  ASSERT_TRUE(s.children[3].icon);
  EXPECT_EQ(s.children[3].icon->width, 1u);
}

TEST(MenuResources, NamesOfKindsAndPredefinedItemsRoundTrip) {
  // The list is written out by hand, so a new kind is covered only once it is added here.
  for (auto kind : {MenuObjectKind::Menu, MenuObjectKind::Submenu, MenuObjectKind::Item,
                    MenuObjectKind::Check, MenuObjectKind::Icon, MenuObjectKind::Predefined}) {
    EXPECT_EQ(menu_object_kind_from_name(menu_object_kind_name(kind)), kind);
  }
  // An unknown name gives no value instead of falling back to some kind.
  EXPECT_EQ(menu_object_kind_from_name("menu"), std::nullopt);
  EXPECT_EQ(predefined_item_from_name("SelectAll"), PredefinedItem::SelectAll);
  EXPECT_EQ(predefined_item_from_name("Bogus"), std::nullopt);
}

}  // namespace
}  // namespace hostkit
