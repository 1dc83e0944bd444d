#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/native/win32_handles.h"
#include "framework/core/menu.h"

namespace hostkit::win32 {

using base::native::UniqueAccelerators;
using base::native::UniqueBitmap;
using base::native::UniqueMenu;

// A key binding read from an accelerator text such as "CmdOrCtrl+Shift+N".
struct MenuAccelerator {
  ACCEL accel{};
  // What the menu shows after the item's text ("Ctrl+Shift+N").
  std::string display;
};

// The binding of an accelerator text; none when it names no key, or a key or modifier that a
// Windows accelerator table cannot hold.
std::optional<MenuAccelerator> parse_accelerator(const std::string& text);

// A menu item's picture: a premultiplied 32-bit bitmap of `side` x `side` pixels scaled from
// straight RGBA; null when the picture is malformed.
HBITMAP menu_bitmap_from_rgba(const RgbaImage& image, int side);

// What a chosen menu command stands for: an item of the application (with the new state of a
// check item) or a predefined item the runtime carries out.
struct MenuCommand {
  std::string id;
  std::optional<bool> checked;
  std::optional<PredefinedItem> predefined;
};

// The Win32 menu built from one menu tree (a window's menu bar or the tray's pop-up menu). Each
// item gets a command number; the items that carry an id are remembered, so later state changes
// reach every copy of an item. Owns the menu handle until a window takes it.
class BuiltMenu {
 public:
  BuiltMenu() = default;
  BuiltMenu(BuiltMenu&&) noexcept = default;
  BuiltMenu& operator=(BuiltMenu&&) noexcept = default;
  BuiltMenu(const BuiltMenu&) = delete;
  BuiltMenu& operator=(const BuiltMenu&) = delete;

  static BuiltMenu build_bar(const Menu& menu);
  static BuiltMenu build_popup(const Menu& menu);

  HMENU handle() const { return menu_.get(); }
  // The key bindings of the items, for the window's accelerator table (null when none).
  HACCEL accelerators() const { return accelerators_.get(); }

  // What the command number stands for; a check item reports the state it changes to.
  std::optional<MenuCommand> command(UINT number) const;
  // The command number of the first item with this id, or 0.
  UINT command_number(const std::string& id) const;
  // Changes the items with this id; false when this menu has none.
  bool set_checked(const std::string& id, bool checked);
  bool set_enabled(const std::string& id, bool enabled);

 private:
  struct Item {
    std::string id;
    MenuEntryKind kind = MenuEntryKind::Normal;
    PredefinedItem predefined = PredefinedItem::Separator;
  };

  void fill(HMENU into, const std::vector<MenuEntry>& entries);
  bool checked(UINT number) const;

  UniqueMenu menu_;
  UniqueAccelerators accelerators_;
  std::vector<UniqueBitmap> bitmaps_;  // the items' pictures, kept while the menu lives
  std::vector<ACCEL> accels_;
  std::map<UINT, Item> items_;
  std::map<std::string, std::vector<UINT>> numbers_;
  std::map<std::string, std::vector<std::pair<HMENU, UINT>>> submenus_;  // parent, position
  UINT next_ = 1;
};

}  // namespace hostkit::win32
