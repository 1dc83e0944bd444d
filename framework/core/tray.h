#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/core/menu.h"
#include "framework/core/rgba_image.h"

namespace hostkit {

class AppHandle;

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
};

// A PNG picture held in the program's data, referred to in place, with the size its header
// states (see read_png_header).
struct PngImage {
  std::span<const std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A change of a tray icon: each field that is set replaces what the icon shows.
struct TrayChange {
  std::optional<std::optional<OwnedRgbaImage>> icon;  // inner none: no picture of its own
  std::optional<std::optional<Menu>> menu;            // inner none: no menu
  std::optional<std::optional<std::string>> tooltip;
  std::optional<std::optional<std::string>> title;  // the text beside the icon
  std::optional<bool> visible;
  std::optional<bool> menu_on_left_click;
};

struct TrayIcon {
  std::string id;
  std::optional<std::string> tooltip;
  // The picture: pixels, or a PNG that a runtime showing pictures from files passes on as it is
  // (one that needs pixels decodes it). The PNG is used where both are given.
  std::optional<OwnedRgbaImage> icon;
  std::optional<PngImage> png;
  std::optional<Menu> menu;
  std::function<void(const AppHandle&, const MenuEvent&)> on_menu_event;
  std::function<void(const AppHandle&, const TrayIconEvent&)> on_icon_event;
};

}  // namespace hostkit
