#pragma once

#include <windows.h>

#include <shellapi.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "base/native/win32_handles.h"
#include "framework/core/rgba_image.h"
#include "framework/core/tray.h"
#include "framework/runtime/win32/win32_menu.h"

namespace hostkit::win32 {

using base::native::UniqueBitmap;
using base::native::UniqueIcon;
using base::native::UniqueWindow;

// One notification-area icon with its pop-up menu. A hidden window of its own receives the
// icon's mouse notifications and the menu's commands; all of it lives on the loop's thread.
class Win32Tray {
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit Win32Tray(Key) {}
  using PredefinedAction = std::function<void(PredefinedItem)>;

  // `number` tells this icon apart from the program's other icons.
  static std::expected<std::unique_ptr<Win32Tray>, std::string> create(
      const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
      std::function<void(const TrayIconEvent&)> on_icon, PredefinedAction on_predefined,
      UINT number);
  ~Win32Tray();
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  const std::string& id() const { return id_; }
  HWND window() const { return window_.get(); }
  HMENU menu() const { return menu_.handle(); }
  bool set_checked(const std::string& id, bool checked) { return menu_.set_checked(id, checked); }
  bool set_enabled(const std::string& id, bool enabled) { return menu_.set_enabled(id, enabled); }
  // Changes what the icon shows; refused as a whole when Windows cannot show it (a title).
  std::expected<void, std::string> update(const TrayChange& change);
  bool visible() const { return visible_; }
  bool menu_on_left_click() const { return menu_on_left_click_; }

  // Called by the hidden window's procedure.
  LRESULT message(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  bool add_icon();
  void modify_icon(UINT flags);
  void fill_icon_data(NOTIFYICONDATAW& data, UINT flags) const;
  void on_command(UINT number);
  void show_menu();

  std::string id_;
  std::wstring tooltip_;
  UINT number_ = 0;
  UniqueWindow window_;
  UniqueIcon icon_;
  BuiltMenu menu_;
  bool visible_ = true;
  bool menu_on_left_click_ = false;
  std::function<void(const MenuEvent&)> on_menu_;
  std::function<void(const TrayIconEvent&)> on_icon_;
  PredefinedAction on_predefined_;
};

// An icon of the picture's size from straight RGBA pixels; null when the picture is malformed.
HICON icon_from_rgba(const RgbaImage& image);

// The icon event a notification stands for (its mouse message), or none.
std::optional<TrayIconEvent> tray_icon_event(UINT mouse_message);

}  // namespace hostkit::win32
