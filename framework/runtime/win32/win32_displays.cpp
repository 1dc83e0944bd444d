// Displays, the pointer and what a window is besides its geometry, as Win32 reports them. The
// process is aware of each display's DPI, so every coordinate is physical already.
#include <windows.h>

#include <string>
#include <vector>

#include "base/utf16.h"
#include "framework/runtime/win32/win32_runtime.h"
#include "webview/webview2/util.h"

namespace hostkit::win32 {

namespace {

// Windows treats 96 DPI as 100 percent, so 144 DPI gives a scale factor of 1.5.
constexpr double BASE_DPI = 96.0;

// The display's effective DPI (Windows 8.1 and later); 96 where the system cannot say.
double monitor_scale(HMONITOR monitor) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up once, on the first call, because a direct import would keep the program from
  // starting on systems without the function.
  static const auto get_dpi = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
      webview::webview2::load_system_function("shcore.dll", "GetDpiForMonitor")));
  constexpr int EFFECTIVE_DPI = 0;
  UINT x = 0;
  UINT y = 0;
  // A successful call that leaves x at 0 counts as a failure too, so the factor is never 0.
  if (get_dpi == nullptr || FAILED(get_dpi(monitor, EFFECTIVE_DPI, &x, &y)) || x == 0) return 1.0;
  return static_cast<double>(x) / BASE_DPI;
}

// Describes one display in physical pixels. The origin is negative for a display left of or above
// the primary one. Nothing comes back for a null handle or a display that has gone since its
// handle was read.
std::optional<MonitorInfo> monitor_info(HMONITOR monitor) {
  MONITORINFOEXW native{};
  // The size tells the system that this is the extended structure; with the plain size the device
  // name would not be filled in.
  native.cbSize = sizeof(native);
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &native)) return std::nullopt;
  MonitorInfo info;
  const std::wstring device(native.szDevice);
  if (!device.empty()) info.name = base::wide_to_utf8(device);
  const RECT& area = native.rcMonitor;
  const RECT& work = native.rcWork;
  info.x = area.left;
  info.y = area.top;
  // The lower bound of 0 keeps a reversed rectangle from turning into a huge unsigned size. An
  // area from 1920 to 3840 gives a width of 1920.
  info.width = static_cast<unsigned>(std::max(0L, area.right - area.left));
  info.height = static_cast<unsigned>(std::max(0L, area.bottom - area.top));
  info.work_x = work.left;
  info.work_y = work.top;
  info.work_width = static_cast<unsigned>(std::max(0L, work.right - work.left));
  info.work_height = static_cast<unsigned>(std::max(0L, work.bottom - work.top));
  info.scale_factor = monitor_scale(monitor);
  return info;
}

// The system calls this once per display, with the vector of monitors() in `data`. An exception
// must not unwind through the system's enumeration, so running out of memory ends it with the
// handles gathered so far.
BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) noexcept {
  try {
    static_cast<std::vector<HMONITOR>*>(reinterpret_cast<void*>(data))->push_back(monitor);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

// The primary display has its top-left corner at the origin of the virtual screen, so the point
// (0, 0) finds it.
HMONITOR primary_handle() {
  return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

// The theme the user chose for applications; light where the setting is missing (before
// Windows 10).
Theme system_theme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0 ? Theme::Dark : Theme::Light;
}

}  // namespace

// The primary display comes first and the others follow in the system's order. Handles are
// collected before they are queried, and a display that cannot be described is left out.
std::vector<MonitorInfo> Win32Runtime::monitors() const {
  std::vector<HMONITOR> handles;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor,
                      reinterpret_cast<LPARAM>(static_cast<void*>(&handles)));
  const HMONITOR primary = primary_handle();
  std::vector<MonitorInfo> monitors;
  if (auto info = monitor_info(primary)) monitors.push_back(std::move(*info));
  for (HMONITOR handle : handles) {
    if (handle == primary) continue;
    if (auto info = monitor_info(handle)) monitors.push_back(std::move(*info));
  }
  return monitors;
}

std::optional<MonitorInfo> Win32Runtime::primary_monitor() const {
  return monitor_info(primary_handle());
}

std::expected<ScreenPoint, std::string> Win32Runtime::cursor_position() const {
  POINT point{};
  if (!GetCursorPos(&point)) {
    return std::unexpected("cannot read the pointer's position: Windows error " +
                           std::to_string(GetLastError()));
  }
  return ScreenPoint{point.x, point.y};
}

// A window that lies outside every display is counted to the nearest one.
std::optional<MonitorInfo> Win32Runtime::monitor_of(const Win32WindowRecord& record) const {
  return monitor_info(MonitorFromWindow(record.window.get(), MONITOR_DEFAULTTONEAREST));
}

// Reads the live window where it can, since title and styles may have changed after creation. The
// definition decides the theme if it names one, and answers for the close button when the system
// menu cannot.
WindowTraits Win32Runtime::traits_of(const Win32WindowRecord& record) const {
  HWND window = record.window.get();
  WindowTraits traits;
  // The reported length leaves out the terminating null and may exceed the real one, so the buffer
  // gets one more character and the copied count sets the final size: "Notes" needs a buffer of 6
  // and ends with 5.
  std::wstring title(static_cast<std::size_t>(std::max(GetWindowTextLengthW(window), 0)) + 1,
                     L'\0');
  const int length = GetWindowTextW(window, title.data(), static_cast<int>(title.size()));
  title.resize(static_cast<std::size_t>(std::max(length, 0)));
  traits.title = base::wide_to_utf8(title);
  traits.theme = record.definition.theme.value_or(system_theme());
  traits.scale_factor = static_cast<double>(webview::webview2::window_dpi(window)) / BASE_DPI;
  // Full screen takes the frame away for a while; the window's own frame is the one before.
  const auto style = static_cast<DWORD>(record.fullscreen ? record.style_before_fullscreen
                                                          : GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  traits.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
  traits.resizable = (style & WS_THICKFRAME) != 0;
  traits.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  traits.minimizable = (style & WS_MINIMIZEBOX) != 0;
  // FALSE reads the window's own copy of the system menu without resetting it; create_window()
  // greys the close entry there.
  const UINT close = GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
  // -1 means that the menu has no close entry, so the state cannot be read from it.
  traits.closable = close == static_cast<UINT>(-1) ? record.definition.closable
                                                   : (close & (MF_GRAYED | MF_DISABLED)) == 0;
  return traits;
}

}  // namespace hostkit::win32
