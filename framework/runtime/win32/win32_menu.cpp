/*
 * Turns a menu tree into native Win32 menus and keeps the maps that lead back from them. Filling a
 * menu gives each item, apart from separators and submenus, a command number; a click or key press
 * delivers that number, and command() says what it stands for. Other maps lead from ids to numbers
 * and submenu positions, so that later state changes find their items. Key bindings are gathered
 * during the fill, and a menu bar gets its accelerator table from them afterwards.
 */
#include "framework/runtime/win32/win32_menu.h"

#include <array>
#include <string>
#include <utility>

#include "base/native/com_ptr.h"
#include "framework/runtime/common/accelerator_text.h"

namespace hostkit::win32 {

namespace {

// One row of the constant table; the text is a view so that the table can be built at compile
// time.
struct WindowsKey {
  WORD code;
  std::string_view display;
};

// The virtual keys and shown names of the named keys, in the order of runtime::NamedKey.
constexpr std::array WINDOWS_KEYS{
    WindowsKey{VK_OEM_COMMA, ","},    WindowsKey{VK_OEM_PERIOD, "."}, WindowsKey{VK_OEM_PLUS, "+"},
    WindowsKey{VK_OEM_PLUS, "="},     WindowsKey{VK_OEM_MINUS, "-"},  WindowsKey{VK_SPACE, "Space"},
    WindowsKey{VK_RETURN, "Enter"},   WindowsKey{VK_TAB, "Tab"},      WindowsKey{VK_ESCAPE, "Esc"},
    WindowsKey{VK_BACK, "Backspace"}, WindowsKey{VK_DELETE, "Del"},   WindowsKey{VK_INSERT, "Ins"},
    WindowsKey{VK_HOME, "Home"},      WindowsKey{VK_END, "End"},      WindowsKey{VK_PRIOR, "PgUp"},
    WindowsKey{VK_NEXT, "PgDn"},      WindowsKey{VK_UP, "Up"},        WindowsKey{VK_DOWN, "Down"},
    WindowsKey{VK_LEFT, "Left"},      WindowsKey{VK_RIGHT, "Right"},
};
// The enum's value is the index into the table, so a new key without a row must stop the build.
// The check covers the count, not the order.
static_assert(WINDOWS_KEYS.size() == runtime::NAMED_KEY_COUNT);

struct Key {
  WORD code = 0;
  std::string display;
};

// Tries the named key first, then the function key, then the plain character. Function keys count
// from 1: number 5 gives VK_F1 + 4 and the text "F5".
Key windows_key(const runtime::AcceleratorKey& key) {
  if (key.named) {
    const WindowsKey& named = WINDOWS_KEYS[static_cast<std::size_t>(*key.named)];
    return Key{named.code, std::string(named.display)};
  }
  if (key.function != 0) {
    return Key{static_cast<WORD>(VK_F1 + key.function - 1), "F" + std::to_string(key.function)};
  }
  // Upper-case letters and digits are their own virtual keys.
  return Key{static_cast<WORD>(key.character), std::string(1, key.character)};
}

}  // namespace

// The shown text is rebuilt from the parsed parts in the fixed order Ctrl, Alt, Shift, key. The
// command stays 0 in the result until fill() sets it.
std::optional<MenuAccelerator> parse_accelerator(const std::string& text) {
  const auto parsed = runtime::parse_accelerator_text(text);
  // The Windows key cannot be bound by an accelerator table.
  if (!parsed || parsed->super) return std::nullopt;
  BYTE modifiers = 0;
  if (parsed->control) modifiers |= FCONTROL;
  if (parsed->shift) modifiers |= FSHIFT;
  if (parsed->alt) modifiers |= FALT;
  const Key key = windows_key(parsed->key);
  MenuAccelerator out;
  // FVIRTKEY makes the table compare virtual key codes; without it the key would be taken for a
  // character code.
  out.accel.fVirt = static_cast<BYTE>(FVIRTKEY | modifiers);
  out.accel.key = key.code;
  if ((modifiers & FCONTROL) != 0) out.display += "Ctrl+";
  if ((modifiers & FALT) != 0) out.display += "Alt+";
  if ((modifiers & FSHIFT) != 0) out.display += "Shift+";
  out.display += key.display;
  return out;
}

// The caller owns the bitmap returned. A side of 0 or less is refused before it serves as a size
// and a divisor.
HBITMAP menu_bitmap_from_rgba(const RgbaImage& image, int side) {
  if (!image.well_formed() || side <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return bitmap;
  auto* out = static_cast<std::uint8_t*>(bits);
  const auto n = static_cast<std::size_t>(side);
  for (std::size_t y = 0; y < n; ++y) {
    for (std::size_t x = 0; x < n; ++x) {
      // Nearest pixel of the picture; menus show premultiplied BGRA.
      const std::size_t sx = x * image.width / n;
      // Rounds down: a picture 32 pixels high drawn at side 16 uses row 10 for y = 5 and row 30
      // for y = 15, so the index stays inside the picture.
      const std::size_t sy = y * image.height / n;
      const std::uint8_t* pixel = &image.rgba[(sy * image.width + sx) * 4];
      std::uint8_t* target = &out[(y * n + x) * 4];
      const unsigned alpha = pixel[3];
      // Red and blue trade places and each colour is scaled by alpha: red 200 at alpha 128 is
      // stored as 200 * 128 / 255 = 100.
      target[0] = static_cast<std::uint8_t>(pixel[2] * alpha / 255);
      target[1] = static_cast<std::uint8_t>(pixel[1] * alpha / 255);
      target[2] = static_cast<std::uint8_t>(pixel[0] * alpha / 255);
      target[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return bitmap;
}

// The table can be created only after fill() has gathered the bindings of the whole tree. Without
// bindings its handle stays null.
BuiltMenu BuiltMenu::build_bar(const Menu& menu) {
  BuiltMenu built;
  built.menu_.reset(CreateMenu());
  built.fill(built.menu_.get(), menu.entries);
  if (!built.accels_.empty()) {
    built.accelerators_.reset(
        CreateAcceleratorTableW(built.accels_.data(), static_cast<int>(built.accels_.size())));
  }
  return built;
}

// A pop-up gets no accelerator table, although its items still show their key text.
BuiltMenu BuiltMenu::build_popup(const Menu& menu) {
  BuiltMenu built;
  built.menu_.reset(CreatePopupMenu());
  built.fill(built.menu_.get(), menu.entries);
  return built;
}

// Calls itself for submenus. They share the counter and the maps, so a command number is unique in
// the whole tree.
void BuiltMenu::fill(HMENU into, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    const UINT disabled = entry.enabled ? 0 : MF_GRAYED;
    if (entry.kind == MenuEntryKind::Submenu) {
      HMENU submenu = CreatePopupMenu();
      fill(submenu, entry.children);
      // Read before the append, so the current count is the index the submenu is about to get. A
      // submenu has no command number, and this position is how set_enabled() finds it later;
      // inserting or removing entries before it would break that.
      const UINT position = static_cast<UINT>(GetMenuItemCount(into));
      // The parent menu owns the submenu from here on and destroys it with itself.
      AppendMenuW(into, MF_POPUP | MF_STRING | disabled, reinterpret_cast<UINT_PTR>(submenu),
                  base::native::to_wide(entry.text).c_str());
      if (!entry.id.empty()) submenus_[entry.id].emplace_back(into, position);
      continue;
    }
    if (entry.kind == MenuEntryKind::Predefined && entry.predefined == PredefinedItem::Separator) {
      AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::string text = entry.text;
    if (entry.kind == MenuEntryKind::Predefined && text.empty()) {
      text = predefined_item_text(entry.predefined);
    }
    // Numbers start at 1 because 0 stands for no choice in a pop-up and for an unknown id in
    // command_number().
    const UINT number = next_++;
    if (entry.accelerator) {
      if (auto accelerator = parse_accelerator(*entry.accelerator)) {
        // The tab moves the key text into the menu's right-hand column.
        text += "\t" + accelerator->display;
        // The key press then arrives with the same command number as a click on the item.
        accelerator->accel.cmd = static_cast<WORD>(number);
        accels_.push_back(accelerator->accel);
      }
    }
    const UINT checked = entry.kind == MenuEntryKind::Check && entry.checked ? MF_CHECKED : 0;
    AppendMenuW(into, MF_STRING | disabled | checked, number, base::native::to_wide(text).c_str());
    if (entry.icon) {
      UniqueBitmap bitmap(menu_bitmap_from_rgba(entry.icon->view(), GetSystemMetrics(SM_CXSMICON)));
      if (bitmap) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_BITMAP;
        info.hbmpItem = bitmap.get();
        SetMenuItemInfoW(into, number, FALSE, &info);
        // The menu does not take ownership of the bitmap; the handle keeps its value when its
        // owner moves into the list.
        bitmaps_.push_back(std::move(bitmap));
      }
    }
    items_.emplace(number, Item{entry.id, entry.kind, entry.predefined});
    if (!entry.id.empty()) numbers_[entry.id].push_back(number);
  }
}

// A search by command also looks into submenus, so the top menu's handle is enough.
bool BuiltMenu::checked(UINT number) const {
  return (GetMenuState(menu_.get(), number, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// Windows does not flip check marks by itself. The state reported is the opposite of the one
// shown, and the mark changes when set_checked() is called.
std::optional<MenuCommand> BuiltMenu::command(UINT number) const {
  const auto found = items_.find(number);
  if (found == items_.end()) return std::nullopt;
  const Item& item = found->second;
  MenuCommand out;
  out.id = item.id;
  if (item.kind == MenuEntryKind::Predefined) out.predefined = item.predefined;
  if (item.kind == MenuEntryKind::Check) out.checked = !checked(number);
  return out;
}

UINT BuiltMenu::command_number(const std::string& id) const {
  const auto found = numbers_.find(id);
  return found == numbers_.end() || found->second.empty() ? 0 : found->second.front();
}

// True means that the id was found, even if none of its items is a check item; those are passed
// over.
bool BuiltMenu::set_checked(const std::string& id, bool checked) {
  const auto found = numbers_.find(id);
  if (found == numbers_.end()) return false;
  for (UINT number : found->second) {
    if (items_.at(number).kind != MenuEntryKind::Check) continue;
    CheckMenuItem(menu_.get(), number, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  }
  return true;
}

// One id may name items and submenus alike, so both maps are searched. Items are addressed by
// command number, submenus by parent and position.
bool BuiltMenu::set_enabled(const std::string& id, bool enabled) {
  const UINT state = enabled ? MF_ENABLED : MF_GRAYED;
  bool found = false;
  if (const auto items = numbers_.find(id); items != numbers_.end()) {
    for (UINT number : items->second)
      EnableMenuItem(menu_.get(), number, MF_BYCOMMAND | state);
    found = true;
  }
  if (const auto submenus = submenus_.find(id); submenus != submenus_.end()) {
    for (const auto& [parent, position] : submenus->second)
      EnableMenuItem(parent, position, MF_BYPOSITION | state);
    found = true;
  }
  return found;
}

}  // namespace hostkit::win32
