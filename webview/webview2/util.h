#pragma once

#include <windows.h>

#include <optional>

namespace webview::webview2 {

// GetProcAddress on a library loaded with LoadLibraryW; nothing when either fails. The
// library is never freed.
FARPROC load_system_function(const char* library, const char* function);

// The window's DPI from the first available source; 96 whenever the lookup fails.
UINT window_dpi(HWND window);

struct OsVersion {
  DWORD major = 0;
  DWORD minor = 0;
};
// The running system's version (RtlGetVersion). Tests can pin it.
OsVersion os_version();
void set_os_version_for_testing(std::optional<OsVersion> version);
bool is_windows7();

}  // namespace webview::webview2
