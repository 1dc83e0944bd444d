/*
 * Maps a window definition to Win32 style bits and converts sizes, from logical to physical pixels
 * and from client area to whole window.
 */
#include "framework/runtime/win32/window_frame.h"

#include <cmath>

namespace hostkit::win32 {

FrameStyle frame_style(const WindowDefinition& definition, bool decorated) {
  FrameStyle out;
  out.style = WS_CLIPCHILDREN;
  if (decorated) {
    out.style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  } else {
    out.style |= WS_POPUP;
  }
  if (definition.resizable) {
    out.style |= WS_THICKFRAME;
    // Depends on resizable too, so a fixed-size window never gets a maximize box.
    if (definition.maximizable) out.style |= WS_MAXIMIZEBOX;
  }
  if (definition.minimizable) out.style |= WS_MINIMIZEBOX;
  if (definition.always_on_top) out.ex_style |= WS_EX_TOPMOST;
  if (definition.skip_taskbar) out.ex_style |= WS_EX_TOOLWINDOW;
  if (!definition.focusable) out.ex_style |= WS_EX_NOACTIVATE;
  return out;
}

int to_physical(double logical, UINT dpi) {
  if (!std::isfinite(logical) || logical <= 0) return 0;
  const double pixels = std::round(logical * static_cast<double>(dpi) / 96.0);
  // Capped before the cast, since converting an out-of-range double to int is undefined; 150 at
  // 144 DPI gives 225.
  return pixels > 32767.0 ? 32767 : static_cast<int>(pixels);
}

SIZE outer_size(HWND window, int width, int height) {
  RECT rect{0, 0, width, height};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  const bool menu = GetMenu(window) != nullptr;
  AdjustWindowRectEx(&rect, style, menu ? TRUE : FALSE, ex_style);
  // The adjusted left and top can be negative, so the size is the difference, not right and bottom
  // alone.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace hostkit::win32
