#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/rgba_image.h"

namespace hostkit {

// The framework's predefined items; their text is the framework's own unless one is given.
enum class PredefinedItem {
  Separator,
  CloseWindow,
  Quit,
  Minimize,
  Maximize,
  Fullscreen,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  About,
  Hide,
  ShowAll
};

// The framework's text of a predefined item, used when the entry gives none.
std::string predefined_item_text(PredefinedItem item);

enum class MenuEntryKind { Normal, Check, Predefined, Submenu };

// One entry of a menu: a plain or check item, a predefined item or a submenu. Entries are
// values; the application menu and the tray menu are installed as whole trees and changed
// afterwards by identifier through the application handle.
struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Normal;
  std::string id;
  std::string text;
  std::optional<std::string> accelerator;
  bool enabled = true;
  bool checked = false;
  PredefinedItem predefined = PredefinedItem::Separator;
  std::vector<MenuEntry> children;  // submenus only
  // The picture shown before the text of a plain item; none for most items.
  std::optional<OwnedRgbaImage> icon;

  static MenuEntry item(std::string id, std::string text,
                        std::optional<std::string> accelerator = std::nullopt);
  static MenuEntry check(std::string id, std::string text, bool checked);
  static MenuEntry predefined_item(PredefinedItem item, std::string text = {});
  static MenuEntry submenu(std::string text, std::vector<MenuEntry> children, std::string id = {});
  bool is_submenu() const { return kind == MenuEntryKind::Submenu; }
};

// Identifiers of the default menu's window and help submenus.
inline constexpr std::string_view WINDOW_SUBMENU_ID = "__hostkit_window_submenu__";
inline constexpr std::string_view HELP_SUBMENU_ID = "__hostkit_help_submenu__";

struct Menu {
  std::vector<MenuEntry> entries;

  // The entry with this identifier anywhere in the tree, or null.
  MenuEntry* find(std::string_view id);
  const MenuEntry* find(std::string_view id) const;
};

// The framework's default application menu: "File", "Edit", "View", "Window", "Help".
Menu default_menu(std::string_view app_name);

// A point in a window's web view, in logical pixels from its top-left corner.
struct MenuPosition {
  double x = 0;
  double y = 0;
};

// What a menu or tray menu reports when an item is chosen.
struct MenuEvent {
  std::string id;
  // The state a check item changed to with the choice; none for other items.
  std::optional<bool> checked;
};

}  // namespace hostkit
