#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostkit::plugins {

// What the operating-system plugin reports about the machine.
std::string_view os_platform();          // "linux", "windows"
std::string_view os_family();            // "unix", "windows"
std::string_view os_type();              // "linux", "windows"
std::string_view os_arch();              // "x86_64", "aarch64", ...
std::string_view os_exe_extension();     // "" or "exe"
std::string os_version();                // "12", "10.0.19045"; "unknown" when it cannot be read
std::optional<std::string> os_locale();  // BCP-47 ("en-US"), none when unset
std::optional<std::string> os_hostname();

// "en_US.UTF-8" -> "en-US"; "C" and "POSIX" (no real locale) -> none.
std::optional<std::string> locale_from_posix(std::string_view value);

}  // namespace hostkit::plugins
