/*
 * Builds menu trees as plain values and looks entries up in them. Each factory starts from a
 * default MenuEntry and sets just the fields its kind uses, so a new entry is enabled and has no
 * picture. default_menu nests the factories into a whole tree, and Menu::find walks such a tree by
 * id. No state is kept between calls.
 */
#include "framework/core/menu.h"

#include <utility>

namespace hostkit {

std::string predefined_item_text(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::Separator:
      return {};
    case PredefinedItem::CloseWindow:
      return "Close Window";
    case PredefinedItem::Quit:
      return "Quit";
    case PredefinedItem::Minimize:
      return "Minimize";
    case PredefinedItem::Maximize:
      return "Maximize";
    case PredefinedItem::Fullscreen:
      return "Toggle Full Screen";
    case PredefinedItem::Copy:
      return "Copy";
    case PredefinedItem::Cut:
      return "Cut";
    case PredefinedItem::Paste:
      return "Paste";
    case PredefinedItem::SelectAll:
      return "Select All";
    case PredefinedItem::Undo:
      return "Undo";
    case PredefinedItem::Redo:
      return "Redo";
    case PredefinedItem::About:
      return "About";
    case PredefinedItem::Hide:
      return "Hide";
    case PredefinedItem::ShowAll:
      return "Show All";
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new item lacks a text.
  return {};
}

MenuEntry MenuEntry::item(std::string id, std::string text,
                          std::optional<std::string> accelerator) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Normal;
  entry.id = std::move(id);
  entry.text = std::move(text);
  entry.accelerator = std::move(accelerator);
  return entry;
}

// Goes through item for the id and text, then changes the kind. The accelerator stays unset; a
// caller that wants one sets the field afterwards.
MenuEntry MenuEntry::check(std::string id, std::string text, bool checked) {
  MenuEntry entry = item(std::move(id), std::move(text));
  entry.kind = MenuEntryKind::Check;
  entry.checked = checked;
  return entry;
}

// The id stays empty, so Menu::find passes over the entry unless a caller gives it one.
MenuEntry MenuEntry::predefined_item(PredefinedItem item, std::string text) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Predefined;
  entry.predefined = item;
  entry.text = std::move(text);
  return entry;
}

MenuEntry MenuEntry::submenu(std::string text, std::vector<MenuEntry> children, std::string id) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Submenu;
  entry.id = std::move(id);
  entry.text = std::move(text);
  entry.children = std::move(children);
  return entry;
}

namespace {

// One body serves const and mutable trees: the result is a pointer with the constness of the
// vector. The type is spelled out because the closing nullptr would not deduce to it; front() is
// never evaluated, so an empty vector is fine.
template <typename Entries>
auto find_in(Entries& entries, std::string_view id) -> decltype(&entries.front()) {
  for (auto& entry : entries) {
    // Entries without an id are skipped, so searching for an empty id gives null. With duplicate
    // ids the first in depth-first order wins, a submenu coming before its children.
    if (!entry.id.empty() && entry.id == id) return &entry;
    if (auto* inner = find_in(entry.children, id)) return inner;
  }
  return nullptr;
}

}  // namespace

// The pointer leads into the tree's own vectors and is lost once entries are added to or removed
// from the vector that holds it.
MenuEntry* Menu::find(std::string_view id) {
  return find_in(entries, id);
}
const MenuEntry* Menu::find(std::string_view id) const {
  return find_in(entries, id);
}

Menu default_menu(std::string_view app_name) {
  using P = PredefinedItem;
  Menu menu;
  menu.entries.push_back(MenuEntry::submenu(
      "File", {MenuEntry::predefined_item(P::CloseWindow, "Close Window"),
               MenuEntry::predefined_item(P::Quit, "Quit " + std::string(app_name))}));
  menu.entries.push_back(MenuEntry::submenu(
      "Edit",
      {MenuEntry::predefined_item(P::Undo, "Undo"), MenuEntry::predefined_item(P::Redo, "Redo"),
       MenuEntry::predefined_item(P::Separator), MenuEntry::predefined_item(P::Cut, "Cut"),
       MenuEntry::predefined_item(P::Copy, "Copy"), MenuEntry::predefined_item(P::Paste, "Paste"),
       MenuEntry::predefined_item(P::SelectAll, "Select All")}));
  menu.entries.push_back(MenuEntry::submenu(
      "View", {MenuEntry::predefined_item(P::Fullscreen, "Toggle Full Screen")}));
  menu.entries.push_back(
      MenuEntry::submenu("Window",
                         {MenuEntry::predefined_item(P::Minimize, "Minimize"),
                          MenuEntry::predefined_item(P::Maximize, "Maximize"),
                          MenuEntry::predefined_item(P::Separator),
                          MenuEntry::predefined_item(P::CloseWindow, "Close Window")},
                         std::string(WINDOW_SUBMENU_ID)));
  menu.entries.push_back(MenuEntry::submenu(
      "Help", {MenuEntry::predefined_item(P::About, "About " + std::string(app_name))},
      std::string(HELP_SUBMENU_ID)));
  return menu;
}

}  // namespace hostkit
