/*
 * Finds a window's DPI and the system version through functions looked up at run time, so nothing
 * here needs a static import that an older system lacks. The addresses are resolved on first use
 * and kept, null ones included, and window_dpi passes over a null one to the next source, ending
 * with the device context. os_version answers with a pinned version before the real one, and
 * is_windows7 follows whichever it gets.
 */
#include "webview/webview2/util.h"

#include <shellscalingapi.h>

#include <atomic>

#include "base/native/com_ptr.h"

namespace webview::webview2 {

using base::native::to_wide;
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

template <typename Fn>
Fn as_function(FARPROC proc) {
  // A null address stays null, so callers can test the typed pointer before calling it.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

GetDpiForWindowFn lazy_get_dpi_for_window() {
  static const auto fn =
      as_function<GetDpiForWindowFn>(load_system_function("user32.dll", "GetDpiForWindow"));
  return fn;
}

GetDpiForMonitorFn lazy_get_dpi_for_monitor() {
  static const auto fn =
      as_function<GetDpiForMonitorFn>(load_system_function("shcore.dll", "GetDpiForMonitor"));
  return fn;
}

constexpr UINT kDefaultDpi = 96;
// Written after the two numbers when pinning, so a reader that sees the first pin also sees its
// values.
std::atomic<bool> pinned{false};
std::atomic<DWORD> pinned_major{0};
std::atomic<DWORD> pinned_minor{0};

}  // namespace

FARPROC load_system_function(const char* library, const char* function) {
  HMODULE module = LoadLibraryW(to_wide(library).c_str());
  if (!module) return nullptr;
  return GetProcAddress(module, function);
}

UINT window_dpi(HWND window) {
  if (auto get_dpi_for_window = lazy_get_dpi_for_window()) {
    UINT dpi = get_dpi_for_window(window);
    // GetDpiForWindow returns 0 for an invalid window.
    return dpi == 0 ? kDefaultDpi : dpi;
  }
  if (auto get_dpi_for_monitor = lazy_get_dpi_for_monitor()) {
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (!monitor || monitor == INVALID_HANDLE_VALUE) return kDefaultDpi;
    UINT x = 0, y = 0;
    if (get_dpi_for_monitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) != S_OK) return kDefaultDpi;
    return x == 0 ? kDefaultDpi : x;
  }
  HDC dc = GetDC(window);
  if (!dc || dc == INVALID_HANDLE_VALUE) return kDefaultDpi;
  UINT dpi = kDefaultDpi;
  // A process that is not DPI aware keeps 96.
  if (IsProcessDPIAware()) dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
  ReleaseDC(window, dc);
  return dpi == 0 ? kDefaultDpi : dpi;
}

OsVersion os_version() {
  // Tested ahead of the cached version, so clearing the pin brings the real one back.
  if (pinned.load()) return {pinned_major.load(), pinned_minor.load()};
  static const OsVersion actual = [] {
    OsVersion out;
    auto rtl_get_version =
        as_function<RtlGetVersionFn>(load_system_function("ntdll.dll", "RtlGetVersion"));
    OSVERSIONINFOW info{};
    // RtlGetVersion needs the size filled in first; if it is absent or fails, the version stays
    // 0.0.
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtl_get_version && rtl_get_version(&info) == 0) {
      out.major = info.dwMajorVersion;
      out.minor = info.dwMinorVersion;
    }
    return out;
  }();
  return actual;
}

void set_os_version_for_testing(std::optional<OsVersion> version) {
  if (version) {
    pinned_major = version->major;
    pinned_minor = version->minor;
  }
  pinned = version.has_value();
}

bool is_windows7() {
  OsVersion v = os_version();
  return v.major == 6 && v.minor == 1;
}

}  // namespace webview::webview2
