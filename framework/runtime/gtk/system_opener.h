#pragma once

#include <expected>
#include <optional>
#include <string>

namespace hostkit::gtk {

// Hands a target (an address, or a local path) to the system's default handler, or to the
// named program. The target is passed as one argument, never through a shell.
std::expected<void, std::string> open_with_system_handler(const std::string& target,
                                                          const std::optional<std::string>& with);

}  // namespace hostkit::gtk
