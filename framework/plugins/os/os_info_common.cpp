/*
 * Supplies the parts of the machine report that need no system call: the architecture, chosen when
 * the program is compiled, and the conversion of POSIX locale names.
 */
#include "framework/plugins/os/os_info.h"

namespace hostkit::plugins {

std::string_view os_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

std::optional<std::string> locale_from_posix(std::string_view value) {
  // Drops encoding and modifier together, so "de_DE@euro" gives "de_DE" here and "de-DE" at the
  // end.
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  std::string out(value);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

}  // namespace hostkit::plugins
