/*
 * Shows an icon in the notification area, opens its menu and turns shell messages into calls to
 * the owner's handlers. create fills the object, ties the hidden window to it through the window's
 * user data and then adds the icon. After that, messages go from tray_window_proc to message,
 * which reports mouse events and passes menu choices to on_command. The members hold the wanted
 * state and fill_icon_data copies it for the shell, so the icon can be added again after being
 * hidden or after a task bar restart.
 */
#include "framework/runtime/win32/win32_tray.h"

#include <shellapi.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "base/native/com_ptr.h"
#include "base/stderr_line.h"
#include "framework/core/png_image.h"

namespace hostkit::win32 {

namespace {

constexpr const wchar_t* TRAY_CLASS_NAME = L"HostkitTrayIcon";
constexpr UINT NOTIFY_MESSAGE = WM_APP + 1;
constexpr std::uint32_t LARGEST_ICON_SIDE = 1024;

// Sent by the shell when the task bar was (re)created: icons must be added again.
UINT taskbar_created_message() {
  static const UINT id = RegisterWindowMessageW(L"TaskbarCreated");
  return id;
}

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) noexcept {
  auto* tray = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The user data is null while CreateWindowExW sends its first messages, and again once the
  // destructor has cleared it.
  if (tray == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // An exception must not unwind through the system code that called this procedure, so a throwing
  // handler costs only its own notification.
  try {
    return tray->message(message, wparam, lparam);
  } catch (...) {
    base::write_stderr_line("win32 runtime: a tray notification failed");
    return 0;
  }
}

void register_tray_class() {
  // The static runs the registration once for all trays; a failure surfaces when create cannot
  // make its window.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = tray_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = TRAY_CLASS_NAME;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

TrayIconEvent click(MouseButton button, MouseButtonState state) {
  TrayIconEvent event;
  event.kind = TrayIconEvent::Kind::Click;
  event.button = button;
  event.button_state = state;
  return event;
}

}  // namespace

HICON icon_from_rgba(const RgbaImage& image) {
  if (!image.well_formed() || image.width > LARGEST_ICON_SIDE || image.height > LARGEST_ICON_SIDE) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows from the top
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  UniqueBitmap color(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!color || bits == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // The masks above put blue first in memory, so red and blue trade places: bytes 10 20 30 FF
  // become 30 20 10 FF.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  UniqueBitmap mask(
      CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
  if (!mask) return nullptr;
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = color.get();
  return CreateIconIndirect(&info);  // copies both bitmaps
}

std::optional<TrayIconEvent> tray_icon_event(UINT mouse_message) {
  switch (mouse_message) {
    case WM_LBUTTONDOWN:
      return click(MouseButton::Left, MouseButtonState::Down);
    case WM_LBUTTONUP:
      return click(MouseButton::Left, MouseButtonState::Up);
    case WM_RBUTTONDOWN:
      return click(MouseButton::Right, MouseButtonState::Down);
    case WM_RBUTTONUP:
      return click(MouseButton::Right, MouseButtonState::Up);
    case WM_MBUTTONDOWN:
      return click(MouseButton::Middle, MouseButtonState::Down);
    case WM_MBUTTONUP:
      return click(MouseButton::Middle, MouseButtonState::Up);
    // Windows sends these in place of the second button-down, so a double click also yields the
    // Click events around it.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      TrayIconEvent event;
      event.kind = TrayIconEvent::Kind::DoubleClick;
      event.button = mouse_message == WM_LBUTTONDBLCLK   ? MouseButton::Left
                     : mouse_message == WM_RBUTTONDBLCLK ? MouseButton::Right
                                                         : MouseButton::Middle;
      return event;
    }
    case WM_MOUSEMOVE: {
      TrayIconEvent event;
      event.kind = TrayIconEvent::Kind::Move;
      return event;
    }
    default:
      return std::nullopt;
  }
}

std::expected<std::unique_ptr<Win32Tray>, std::string> Win32Tray::create(
    const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
    std::function<void(const TrayIconEvent&)> on_icon, PredefinedAction on_predefined,
    UINT number) {
  register_tray_class();
  (void)taskbar_created_message();
  auto tray = std::make_unique<Win32Tray>(Key{});
  tray->id_ = icon.id;
  tray->number_ = number;
  tray->on_menu_ = std::move(on_menu);
  tray->on_icon_ = std::move(on_icon);
  tray->on_predefined_ = std::move(on_predefined);
  if (icon.tooltip) tray->tooltip_ = base::native::to_wide(*icon.tooltip);
  // The notification area takes pixels: a PNG is decoded here.
  if (icon.png) {
    // A PNG that fails to decode, or pixels that icon_from_rgba refuses, leave icon_ empty; the
    // tray is still created and fill_icon_data supplies a stock icon.
    if (auto pixels = decode_png(icon.png->bytes))
      tray->icon_.reset(icon_from_rgba(pixels->view()));
  } else if (icon.icon) {
    tray->icon_.reset(icon_from_rgba(icon.icon->view()));
  }
  tray->menu_ = BuiltMenu::build_popup(icon.menu.value_or(Menu{}));
  // A hidden top-level window: a pop-up menu needs a window that can come to the foreground.
  HWND window = CreateWindowExW(0, TRAY_CLASS_NAME, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return std::unexpected("the tray icon's window could not be created");
  tray->window_.reset(window);
  // The raw pointer holds while the unique_ptr moves, since the object stays put. It is set before
  // add_icon so that the first notifications already find the tray.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray.get()));
  // Without a task bar yet (the shell still starting) the icon is added once the shell
  // announces its task bar; the tray's menu and handlers are in place either way.
  if (!tray->add_icon()) {
    base::write_stderr_line(fmt::format(
        "the tray icon `{}` is not shown yet: the notification area is not available", icon.id));
  }
  return tray;
}

Win32Tray::~Win32Tray() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_.get();
  data.uID = number_;
  Shell_NotifyIconW(NIM_DELETE, &data);
  // window_ is declared before the menu and the handlers, so it is destroyed after them; without
  // this, messages sent during its destruction would reach dead members.
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

// Expects a zeroed structure. The window and number together identify the icon to the shell, so
// they must be the same in each call; the flags say which other fields count.
void Win32Tray::fill_icon_data(NOTIFYICONDATAW& data, UINT flags) const {
  data.cbSize = sizeof(data);
  data.hWnd = window_.get();
  data.uID = number_;
  data.uFlags = flags;
  data.uCallbackMessage = NOTIFY_MESSAGE;
  data.hIcon = icon_ ? icon_.get() : LoadIconW(nullptr, IDI_APPLICATION);
  // Leaves room for the terminator, which comes from the caller's zeroing: with 128 units in
  // szTip, a 200-unit text keeps 127.
  const std::size_t length = std::min(tooltip_.size(), std::size(data.szTip) - 1);
  std::memcpy(data.szTip, tooltip_.data(), length * sizeof(wchar_t));
}

bool Win32Tray::add_icon() {
  // Hidden counts as success, and a restarted task bar must not bring the icon back.
  if (!visible_) return true;
  NOTIFYICONDATAW data{};
  fill_icon_data(data, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void Win32Tray::modify_icon(UINT flags) {
  if (!visible_) return;  // the icon takes the change when it is shown again
  NOTIFYICONDATAW data{};
  fill_icon_data(data, flags);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

std::expected<void, std::string> Win32Tray::update(const TrayChange& change) {
  // Tested before anything is stored, so a refusal changes nothing; clearing the title is
  // accepted.
  if (change.title && *change.title) {
    return std::unexpected("a tray icon cannot show a title on Windows");
  }
  if (change.icon) {
    // An empty inner optional, or a picture that cannot be converted, goes back to the stock icon.
    // icon_ is replaced first because modify_icon reads it.
    UniqueIcon icon;
    if (*change.icon) icon.reset(icon_from_rgba((*change.icon)->view()));
    icon_ = std::move(icon);
    modify_icon(NIF_ICON);
  }
  if (change.tooltip) {
    tooltip_ = base::native::to_wide(change.tooltip->value_or(""));
    modify_icon(NIF_TIP);
  }
  if (change.menu) menu_ = BuiltMenu::build_popup(change.menu->value_or(Menu{}));
  if (change.menu_on_left_click) menu_on_left_click_ = *change.menu_on_left_click;
  if (change.visible && *change.visible != visible_) {
    if (*change.visible) {
      // Set first, because add_icon does nothing while this is false. If the shell has no task bar
      // yet, the flag stays true and the TaskbarCreated message adds the icon later.
      visible_ = true;
      add_icon();
    } else {
      NOTIFYICONDATAW data{};
      fill_icon_data(data, 0);
      Shell_NotifyIconW(NIM_DELETE, &data);
      visible_ = false;
    }
  }
  return {};
}

LRESULT Win32Tray::message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == NOTIFY_MESSAGE) {
    const auto mouse = static_cast<UINT>(LOWORD(lparam));
    // Reported before the menu opens, because show_menu blocks until the menu closes.
    if (auto event = tray_icon_event(mouse); event && on_icon_) on_icon_(*event);
    if (mouse == WM_RBUTTONUP || (mouse == WM_LBUTTONUP && menu_on_left_click_)) show_menu();
    return 0;
  }
  // A zero lparam marks a menu command rather than a control's. Choices made in show_menu come
  // back from TrackPopupMenu instead.
  if (message == WM_COMMAND && lparam == 0) {
    on_command(LOWORD(wparam));
    return 0;
  }
  // The zero test matters if the registration failed: zero is WM_NULL, which show_menu posts, and
  // each menu would then add the icon again.
  if (message == taskbar_created_message() && taskbar_created_message() != 0) {
    add_icon();
    return 0;
  }
  return DefWindowProcW(window_.get(), message, wparam, lparam);
}

void Win32Tray::show_menu() {
  POINT at{};
  GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its window is in the foreground.
  SetForegroundWindow(window_.get());
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu_.handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0,
                     window_.get(), nullptr));
  // Forces a switch back to this window's queue; without it the next menu can vanish as soon as it
  // opens.
  PostMessageW(window_.get(), WM_NULL, 0, 0);
  if (chosen != 0) on_command(chosen);
}

// Predefined items go to their own handler and never reach on_menu_; a number the menu does not
// know is dropped.
void Win32Tray::on_command(UINT number) {
  auto command = menu_.command(number);
  if (!command) return;
  if (command->predefined) {
    if (on_predefined_) on_predefined_(*command->predefined);
    return;
  }
  // Updated before the handler runs, so the menu and the event agree.
  if (command->checked) menu_.set_checked(command->id, *command->checked);
  if (on_menu_) on_menu_(MenuEvent{command->id, command->checked});
}

}  // namespace hostkit::win32
