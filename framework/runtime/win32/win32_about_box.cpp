#include "framework/runtime/win32/win32_about_box.h"

#include "base/native/com_ptr.h"
#include "base/native/win32_handles.h"
#include "framework/runtime/win32/win32_tray.h"

namespace hostkit::win32 {

namespace {

using base::native::to_wide;

// The logo for the box being created on this thread; the hook puts it in place of the
// system's information icon when the box activates.
thread_local HICON pending_logo = nullptr;

BOOL CALLBACK replace_icon(HWND child, LPARAM icon) {
  wchar_t kind[16] = {};
  GetClassNameW(child, kind, 16);
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  if (lstrcmpiW(kind, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
    SendMessageW(child, STM_SETICON, static_cast<WPARAM>(icon), 0);
    return FALSE;
  }
  return TRUE;
}

LRESULT CALLBACK about_box_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && pending_logo != nullptr) {
    EnumChildWindows(reinterpret_cast<HWND>(wparam), replace_icon,
                     reinterpret_cast<LPARAM>(pending_logo));
    pending_logo = nullptr;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

std::wstring about_box_text(const AboutInfo& info, const std::wstring& fallback_name) {
  std::wstring text = info.name.empty() ? fallback_name : to_wide(info.name);
  if (!info.version.empty()) text += L"\nVersion " + to_wide(info.version);
  return text;
}

void run_about_box(const AboutInfo& info, const std::wstring& fallback_name) {
  const std::wstring name = info.name.empty() ? fallback_name : to_wide(info.name);
  base::native::UniqueIcon logo(info.logo ? icon_from_rgba(*info.logo) : nullptr);
  base::native::UniqueHook hook;
  if (logo) {
    pending_logo = logo.get();
    hook.reset(SetWindowsHookExW(WH_CBT, about_box_hook, nullptr, GetCurrentThreadId()));
  }
  // No owner and not task-modal: the program's windows stay usable while the box is open.
  MessageBoxW(nullptr, about_box_text(info, fallback_name).c_str(), (L"About " + name).c_str(),
              MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
  pending_logo = nullptr;
}

}  // namespace hostkit::win32
