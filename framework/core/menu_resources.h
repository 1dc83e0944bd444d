#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/menu.h"
#include "framework/core/resource_table.h"
#include "framework/core/rgba_image.h"

namespace hostkit {

// The kinds of menu objects a page makes; their names are those the page API uses.
enum class MenuObjectKind { Menu, Submenu, Item, Check, Icon, Predefined };

std::string_view menu_object_kind_name(MenuObjectKind kind);
std::optional<MenuObjectKind> menu_object_kind_from_name(std::string_view name);
// A predefined item by the name the page API uses ("Separator", "Copy", "Quit", ...).
std::optional<PredefinedItem> predefined_item_from_name(std::string_view name);

// One menu object made by a page: a menu, a submenu or an item. Objects are shared: an item
// may sit in several menus, and stays in them after the page has let go of its id.
struct MenuObject {
  std::uint32_t rid = 0;  // its resource id, kept when the page lets go of it
  MenuObjectKind kind = MenuObjectKind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::optional<OwnedRgbaImage> icon;
  PredefinedItem predefined = PredefinedItem::Separator;
  std::vector<std::shared_ptr<MenuObject>> children;  // menus and submenus only
  // Told the item's id when the user chooses it (the page's action); may be empty.
  std::function<void(const std::string& id)> action;

  bool holds_items() const {
    return kind == MenuObjectKind::Menu || kind == MenuObjectKind::Submenu;
  }
  // Whether `other` is this object or sits anywhere below it.
  bool contains(const MenuObject& other) const;
};

// What a page gives to make a menu object.
struct MenuObjectOptions {
  std::optional<std::string> id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::optional<OwnedRgbaImage> icon;
  PredefinedItem predefined = PredefinedItem::Separator;
  std::function<void(const std::string& id)> action;
};

// The menu tree a runtime builds from a page's menu (its items; a submenu's text and state).
Menu menu_of(const MenuObject& menu);

// A menu object's entry in the application's resource table.
class MenuResource final : public Resource {
 public:
  static constexpr std::string_view KIND = "menu";
  explicit MenuResource(std::shared_ptr<MenuObject> object) : object(std::move(object)) {}
  std::string_view kind() const override { return KIND; }
  const std::shared_ptr<MenuObject> object;
};

// The page's menu objects, held in the application's resource table by id (one id space with
// images and tray icons; `plugin:resources|close` lets go of them).
class MenuResources {
 public:
  using Id = ResourceId;
  using Object = std::shared_ptr<MenuObject>;

  explicit MenuResources(ResourceTable& table) : table_(table) {}

  // A new object; its item id is the page's or a generated one.
  std::expected<std::pair<Id, Object>, std::string> create(MenuObjectKind kind,
                                                           MenuObjectOptions options);
  // Registers an object made elsewhere (the framework's default menu).
  std::expected<Id, std::string> add(Object object);
  // The object under a resource id, checked against the kind the page names.
  std::expected<Object, std::string> get(Id rid, MenuObjectKind kind) const;
  // The resource id of an object, registering it under a new id when the page let go of it
  // meanwhile (it is still reachable through a menu).
  std::expected<Id, std::string> id_of(const Object& object);
  // Forgets a resource id; menus holding the object keep it.
  std::expected<void, std::string> close(Id rid) { return table_.close(rid); }

  // --- a menu's items -------------------------------------------------------------------------
  // Puts `items` into `menu` at `position` (the end when none). Refused as a whole when an item
  // is a menu, would hold itself, or the position is past the end.
  static std::expected<void, std::string> insert(MenuObject& menu, const std::vector<Object>& items,
                                                 std::optional<std::size_t> position);
  // Removes `item` from `menu`; refused when `menu` does not hold it.
  static std::expected<void, std::string> remove(MenuObject& menu, const MenuObject& item);
  // Removes the item at `position`; none when there is none.
  static Object remove_at(MenuObject& menu, std::size_t position);
  // The first item with this id, in `menu` or any submenu below it.
  static Object find(const MenuObject& menu, std::string_view id);

  // Every living object with this id that the page made (whether or not it still holds its
  // resource id), for menu events.
  std::vector<Object> with_item_id(std::string_view id);
  // An item id for an object the page gave none, unique in the application.
  std::string generated_item_id() { return "hostkit-menu-" + std::to_string(++generated_ids_); }
  // Forgets the objects made (the table is cleared by its owner).
  void clear() { made_.clear(); }

 private:
  ResourceTable& table_;
  std::vector<std::weak_ptr<MenuObject>> made_;
  std::uint64_t generated_ids_ = 0;
};

}  // namespace hostkit
