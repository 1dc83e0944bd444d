/*
 * Answers the machine queries on Windows with fixed names and system calls, turning the UTF-16
 * text those calls return into UTF-8.
 */
#include <windows.h>

#include <array>
#include <string>

#include <fmt/format.h>

#include "base/utf16.h"
#include "framework/plugins/os/os_info.h"

namespace hostkit::plugins {

std::string_view os_platform() {
  return "windows";
}
std::string_view os_family() {
  return "windows";
}
std::string_view os_type() {
  return "windows";
}
std::string_view os_exe_extension() {
  return "exe";
}

std::string os_version() {
  // RtlGetVersion reports the real version whatever the program's manifest says.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // ntdll is already loaded in every Windows process, and this call adds no reference, so there is
  // no handle to release.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return "unknown";
  auto get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get_version == nullptr) return "unknown";
  OSVERSIONINFOW info{};
  // The call requires the structure's size to be filled in beforehand.
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version(&info) != 0) return "unknown";
  return fmt::format("{}.{}.{}", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

std::optional<std::string> os_locale() {
  std::array<wchar_t, LOCALE_NAME_MAX_LENGTH> name{};
  const int length = GetUserDefaultLocaleName(name.data(), static_cast<int>(name.size()));
  // The length counts the closing zero: 0 means failure and 1 an empty name, while "en-US" returns
  // 6, of which 5 characters are kept.
  if (length <= 1) return std::nullopt;
  return base::wide_to_utf8(std::wstring_view(name.data(), static_cast<std::size_t>(length - 1)));
}

std::optional<std::string> os_hostname() {
  std::array<wchar_t, 256> name{};
  DWORD size = static_cast<DWORD>(name.size());
  // The size goes in as the buffer's capacity and comes back, on success, as the length without
  // the closing zero, so nothing is subtracted below.
  if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) return std::nullopt;
  return base::wide_to_utf8(std::wstring_view(name.data(), size));
}

}  // namespace hostkit::plugins
