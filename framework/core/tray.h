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

// An owned straight RGBA picture (tray images are decoded at run time).
struct OwnedRgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  RgbaImage view() const { return RgbaImage{rgba, width, height}; }
};

// A PNG picture held in the program's data, referred to in place, with the size its header
// states (see read_png_header).
struct PngImage {
  std::span<const std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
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
