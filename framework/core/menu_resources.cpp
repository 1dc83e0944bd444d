/*
 * Keeps the menu objects a page makes as a shared graph and turns them into the value trees of
 * Menu. create fills an object and add registers it in the resource table, noting it in a weak
 * list as well. insert, remove and remove_at edit the children of an object, and menu_of copies
 * the result out. Because menus share ownership of their items, an object can outlive its resource
 * id; id_of and with_item_id exist for that case.
 */
#include "framework/core/menu_resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace hostkit {

namespace {

struct KindName {
  MenuObjectKind kind;
  std::string_view name;
};
// Read in both directions, by kind and by name. A kind without a row here would get an empty name
// and could not be asked for by name.
constexpr std::array KIND_NAMES{
    KindName{MenuObjectKind::Menu, "Menu"},     KindName{MenuObjectKind::Submenu, "Submenu"},
    KindName{MenuObjectKind::Item, "MenuItem"}, KindName{MenuObjectKind::Check, "Check"},
    KindName{MenuObjectKind::Icon, "Icon"},     KindName{MenuObjectKind::Predefined, "Predefined"},
};

struct PredefinedName {
  PredefinedItem item;
  std::string_view name;
};
constexpr std::array PREDEFINED_NAMES{
    PredefinedName{PredefinedItem::Separator, "Separator"},
    PredefinedName{PredefinedItem::CloseWindow, "CloseWindow"},
    PredefinedName{PredefinedItem::Quit, "Quit"},
    PredefinedName{PredefinedItem::Minimize, "Minimize"},
    PredefinedName{PredefinedItem::Maximize, "Maximize"},
    PredefinedName{PredefinedItem::Fullscreen, "Fullscreen"},
    PredefinedName{PredefinedItem::Copy, "Copy"},
    PredefinedName{PredefinedItem::Cut, "Cut"},
    PredefinedName{PredefinedItem::Paste, "Paste"},
    PredefinedName{PredefinedItem::SelectAll, "SelectAll"},
    PredefinedName{PredefinedItem::Undo, "Undo"},
    PredefinedName{PredefinedItem::Redo, "Redo"},
    PredefinedName{PredefinedItem::About, "About"},
    PredefinedName{PredefinedItem::Hide, "Hide"},
    PredefinedName{PredefinedItem::ShowAll, "ShowAll"},
};

// Copies an object and everything below it, so later changes to the object do not reach the entry.
// The action is not carried over, which leaves the id as the way back from a chosen item to its
// object. The recursion ends because insert refuses cycles.
MenuEntry entry_of(const MenuObject& object) {
  MenuEntry entry;
  entry.id = object.id;
  entry.text = object.text;
  entry.enabled = object.enabled;
  switch (object.kind) {
    case MenuObjectKind::Menu:
    case MenuObjectKind::Submenu:
      entry.kind = MenuEntryKind::Submenu;
      for (const auto& child : object.children)
        entry.children.push_back(entry_of(*child));
      break;
    case MenuObjectKind::Check:
      entry.kind = MenuEntryKind::Check;
      entry.checked = object.checked;
      entry.accelerator = object.accelerator;
      break;
    case MenuObjectKind::Predefined:
      entry.kind = MenuEntryKind::Predefined;
      entry.predefined = object.predefined;
      break;
    // An icon item is a normal entry with a picture: it takes the picture here and shares the rest
    // with plain items.
    case MenuObjectKind::Icon:
      entry.icon = object.icon;
      [[fallthrough]];
    case MenuObjectKind::Item:
      entry.kind = MenuEntryKind::Normal;
      entry.accelerator = object.accelerator;
      break;
  }
  return entry;
}

}  // namespace

std::string_view menu_object_kind_name(MenuObjectKind kind) {
  for (const KindName& k : KIND_NAMES) {
    if (k.kind == kind) return k.name;
  }
  return {};
}

// The match is exact and case-sensitive, so "menuitem" gives none while "MenuItem" gives Item.
std::optional<MenuObjectKind> menu_object_kind_from_name(std::string_view name) {
  for (const KindName& k : KIND_NAMES) {
    if (k.name == name) return k.kind;
  }
  return std::nullopt;
}

std::optional<PredefinedItem> predefined_item_from_name(std::string_view name) {
  for (const PredefinedName& p : PREDEFINED_NAMES) {
    if (p.name == name) return p.item;
  }
  return std::nullopt;
}

// Compares by address, not by id, so two objects with equal ids stay distinct. An object contains
// itself, which lets insert catch a menu put straight into itself with the same test.
bool MenuObject::contains(const MenuObject& other) const {
  if (this == &other) return true;
  return std::any_of(children.begin(), children.end(),
                     [&](const auto& child) { return child->contains(other); });
}

// Only the children become entries; the id, text and enabled state of the outermost object are
// left out.
Menu menu_of(const MenuObject& menu) {
  Menu out;
  for (const auto& child : menu.children)
    out.entries.push_back(entry_of(*child));
  return out;
}

std::expected<std::pair<MenuResources::Id, MenuResources::Object>, std::string>
MenuResources::create(MenuObjectKind kind, MenuObjectOptions options) {
  auto object = std::make_shared<MenuObject>();
  object->kind = kind;
  // An id the page leaves out is made unique, so events of two such items never mix.
  object->id = options.id ? std::move(*options.id) : generated_item_id();
  object->text = std::move(options.text);
  object->enabled = options.enabled;
  // Options that do not fit the kind are dropped: the checked state counts for check items alone,
  // and the picture for icon items alone.
  object->checked = kind == MenuObjectKind::Check && options.checked;
  object->accelerator = std::move(options.accelerator);
  if (kind == MenuObjectKind::Icon) object->icon = std::move(options.icon);
  object->predefined = options.predefined;
  object->action = std::move(options.action);
  // Passes a copy of the pointer, since the object is still needed for the result. When the table
  // refuses, the object is dropped with the error.
  auto rid = add(object);
  if (!rid) return std::unexpected(std::move(rid.error()));
  return std::pair{*rid, std::move(object)};
}

std::expected<MenuResources::Id, std::string> MenuResources::add(Object object) {
  auto rid = table_.add(std::make_shared<MenuResource>(object));
  if (!rid) return rid;
  object->rid = *rid;
  // Dropping dead entries on each registration keeps the list from growing with every object ever
  // made. The list holds weak pointers, so it does not keep an object alive.
  std::erase_if(made_, [](const auto& weak) { return weak.expired(); });
  made_.push_back(std::move(object));
  return rid;
}

std::expected<MenuResources::Object, std::string> MenuResources::get(Id rid,
                                                                     MenuObjectKind kind) const {
  auto found = table_.get<MenuResource>(rid);
  if (!found) return std::unexpected(std::move(found.error()));
  const Object& object = (*found)->object;
  // The id exists but names another kind. For id 7 holding a submenu when a menu is asked for, the
  // message is "menu resource 7 is a Submenu, not a Menu".
  if (object->kind != kind) {
    return std::unexpected(fmt::format("menu resource {} is a {}, not a {}", rid,
                                       menu_object_kind_name(object->kind),
                                       menu_object_kind_name(kind)));
  }
  return object;
}

std::expected<MenuResources::Id, std::string> MenuResources::id_of(const Object& object) {
  // The rid stays on the object after the id is closed, so the number alone proves nothing. It is
  // reused only if the table still holds this very object under it.
  if (auto held = table_.get<MenuResource>(object->rid); held && (*held)->object == object) {
    return object->rid;
  }
  // Goes to the table directly instead of through add, which would list an already noted object a
  // second time and make with_item_id return it twice.
  auto rid = table_.add(std::make_shared<MenuResource>(object));
  if (rid) object->rid = *rid;
  return rid;
}

std::expected<void, std::string> MenuResources::insert(MenuObject& menu,
                                                       const std::vector<Object>& items,
                                                       std::optional<std::size_t> position) {
  if (!menu.holds_items()) return std::unexpected("only a menu or a submenu holds items");
  const std::size_t at = position.value_or(menu.children.size());
  // A position equal to the size appends. With 3 items, 0 to 3 are accepted and 4 is refused.
  if (at > menu.children.size()) {
    return std::unexpected(fmt::format("position {} is past the end of the menu ({} items)", at,
                                       menu.children.size()));
  }
  // All items are checked before the first is inserted, so a refusal leaves the menu unchanged.
  // Items must not be null.
  for (const auto& item : items) {
    if (item->kind == MenuObjectKind::Menu) {
      return std::unexpected("a menu cannot be an item; use a submenu");
    }
    // If A holds B, putting A into B would close a loop, and entry_of, contains and find would
    // then recurse without end.
    if (item->contains(menu)) return std::unexpected("a submenu cannot hold itself");
  }
  menu.children.insert(menu.children.begin() + static_cast<std::ptrdiff_t>(at), items.begin(),
                       items.end());
  return {};
}

// Looks at direct children only and takes out the first occurrence; an item inserted twice stays
// once. If the menu held the last share, the item is destroyed here and the caller's reference is
// no longer valid.
std::expected<void, std::string> MenuResources::remove(MenuObject& menu, const MenuObject& item) {
  const auto found = std::find_if(menu.children.begin(), menu.children.end(),
                                  [&](const auto& child) { return child.get() == &item; });
  if (found == menu.children.end()) return std::unexpected("the item is not in this menu");
  menu.children.erase(found);
  return {};
}

MenuResources::Object MenuResources::remove_at(MenuObject& menu, std::size_t position) {
  if (position >= menu.children.size()) return nullptr;
  // Takes a share before the erase, so the object survives for the caller even if this menu was
  // its last holder.
  Object item = menu.children[position];
  menu.children.erase(menu.children.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

// Tests all direct children before going into any of them, so an item here wins over one with the
// same id inside an earlier submenu. The menu itself is not tested.
MenuResources::Object MenuResources::find(const MenuObject& menu, std::string_view id) {
  for (const auto& child : menu.children) {
    if (child->id == id) return child;
  }
  for (const auto& child : menu.children) {
    if (auto inner = find(*child, id)) return inner;
  }
  return nullptr;
}

std::vector<MenuResources::Object> MenuResources::with_item_id(std::string_view id) {
  std::vector<Object> out;
  for (const auto& weak : made_) {
    // lock gives nothing for a destroyed object and otherwise a share that keeps the object alive
    // for the caller. Several may match, since a page can give the same id twice; they come in
    // order of registration.
    if (auto object = weak.lock(); object && object->id == id) out.push_back(std::move(object));
  }
  return out;
}

}  // namespace hostkit
