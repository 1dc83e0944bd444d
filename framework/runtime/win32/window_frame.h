#pragma once

#include <windows.h>

#include "framework/core/window_definition.h"

namespace hostkit::win32 {

// The window styles that carry a definition's frame: decorations, resizing, the caption
// buttons, the owner's z-order rules and the task-bar entry.
struct FrameStyle {
  DWORD style = 0;
  DWORD ex_style = 0;
};
FrameStyle frame_style(const WindowDefinition& definition, bool decorated);

// Logical pixels at a DPI as physical pixels, rounded to the nearest.
int to_physical(double logical, UINT dpi);

// The outer size of a window whose client area is `width` x `height` physical pixels.
SIZE outer_size(HWND window, int width, int height);

}  // namespace hostkit::win32
