#include "framework/runtime/win32/win32_menu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/native/com_ptr.h"

namespace hostkit::win32 {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct NamedKey {
  std::string_view name;
  WORD key;
  std::string_view display;
};

// Keys that are written by name; single letters and digits are their own name.
constexpr std::array NAMED_KEYS{
    NamedKey{"comma", VK_OEM_COMMA, ","},
    NamedKey{",", VK_OEM_COMMA, ","},
    NamedKey{"period", VK_OEM_PERIOD, "."},
    NamedKey{".", VK_OEM_PERIOD, "."},
    NamedKey{"plus", VK_OEM_PLUS, "+"},
    NamedKey{"=", VK_OEM_PLUS, "="},
    NamedKey{"minus", VK_OEM_MINUS, "-"},
    NamedKey{"-", VK_OEM_MINUS, "-"},
    NamedKey{"space", VK_SPACE, "Space"},
    NamedKey{"enter", VK_RETURN, "Enter"},
    NamedKey{"return", VK_RETURN, "Enter"},
    NamedKey{"tab", VK_TAB, "Tab"},
    NamedKey{"escape", VK_ESCAPE, "Esc"},
    NamedKey{"esc", VK_ESCAPE, "Esc"},
    NamedKey{"backspace", VK_BACK, "Backspace"},
    NamedKey{"delete", VK_DELETE, "Del"},
    NamedKey{"insert", VK_INSERT, "Ins"},
    NamedKey{"home", VK_HOME, "Home"},
    NamedKey{"end", VK_END, "End"},
    NamedKey{"pageup", VK_PRIOR, "PgUp"},
    NamedKey{"pagedown", VK_NEXT, "PgDn"},
    NamedKey{"up", VK_UP, "Up"},
    NamedKey{"down", VK_DOWN, "Down"},
    NamedKey{"left", VK_LEFT, "Left"},
    NamedKey{"right", VK_RIGHT, "Right"},
};

struct Key {
  WORD code = 0;
  std::string display;
};

std::optional<Key> key_of(const std::string& part) {
  if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    return Key{static_cast<WORD>(upper), std::string(1, upper)};
  }
  if (part.size() >= 2 && part.size() <= 3 && part[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < part.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(part[i]))) return std::nullopt;
      number = number * 10 + (part[i] - '0');
    }
    if (number < 1 || number > 24) return std::nullopt;
    return Key{static_cast<WORD>(VK_F1 + number - 1), "F" + std::to_string(number)};
  }
  for (const NamedKey& named : NAMED_KEYS) {
    if (named.name == part) return Key{named.key, std::string(named.display)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<MenuAccelerator> parse_accelerator(const std::string& text) {
  BYTE modifiers = 0;
  std::optional<Key> key;
  std::size_t start = 0;
  while (start < text.size()) {
    // A "+" right at the start of a part is the key itself ("Ctrl++").
    std::size_t end = text.find('+', text[start] == '+' ? start + 1 : start);
    if (end == std::string::npos) end = text.size();
    const std::string part = lower(text.substr(start, end - start));
    start = end + 1;
    if (part == "cmdorctrl" || part == "commandorcontrol" || part == "ctrl" || part == "control") {
      modifiers |= FCONTROL;
    } else if (part == "shift") {
      modifiers |= FSHIFT;
    } else if (part == "alt" || part == "option") {
      modifiers |= FALT;
    } else if (part == "super" || part == "cmd" || part == "command" || part == "meta") {
      return std::nullopt;  // the Windows key cannot be bound by an accelerator table
    } else if (key || !(key = key_of(part == "+" ? "plus" : part))) {
      return std::nullopt;  // a second key or one without a name
    }
  }
  if (!key) return std::nullopt;
  MenuAccelerator out;
  out.accel.fVirt = static_cast<BYTE>(FVIRTKEY | modifiers);
  out.accel.key = key->code;
  if ((modifiers & FCONTROL) != 0) out.display += "Ctrl+";
  if ((modifiers & FALT) != 0) out.display += "Alt+";
  if ((modifiers & FSHIFT) != 0) out.display += "Shift+";
  out.display += key->display;
  return out;
}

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
      const std::size_t sy = y * image.height / n;
      const std::uint8_t* pixel = &image.rgba[(sy * image.width + sx) * 4];
      std::uint8_t* target = &out[(y * n + x) * 4];
      const unsigned alpha = pixel[3];
      target[0] = static_cast<std::uint8_t>(pixel[2] * alpha / 255);
      target[1] = static_cast<std::uint8_t>(pixel[1] * alpha / 255);
      target[2] = static_cast<std::uint8_t>(pixel[0] * alpha / 255);
      target[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return bitmap;
}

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

BuiltMenu BuiltMenu::build_popup(const Menu& menu) {
  BuiltMenu built;
  built.menu_.reset(CreatePopupMenu());
  built.fill(built.menu_.get(), menu.entries);
  return built;
}

void BuiltMenu::fill(HMENU into, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    const UINT disabled = entry.enabled ? 0 : MF_GRAYED;
    if (entry.kind == MenuEntryKind::Submenu) {
      HMENU submenu = CreatePopupMenu();
      fill(submenu, entry.children);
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
    const UINT number = next_++;
    if (entry.accelerator) {
      if (auto accelerator = parse_accelerator(*entry.accelerator)) {
        text += "\t" + accelerator->display;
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
        bitmaps_.push_back(std::move(bitmap));
      }
    }
    items_.emplace(number, Item{entry.id, entry.kind, entry.predefined});
    if (!entry.id.empty()) numbers_[entry.id].push_back(number);
  }
}

bool BuiltMenu::checked(UINT number) const {
  return (GetMenuState(menu_.get(), number, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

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

bool BuiltMenu::set_checked(const std::string& id, bool checked) {
  const auto found = numbers_.find(id);
  if (found == numbers_.end()) return false;
  for (UINT number : found->second) {
    if (items_.at(number).kind != MenuEntryKind::Check) continue;
    CheckMenuItem(menu_.get(), number, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  }
  return true;
}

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
