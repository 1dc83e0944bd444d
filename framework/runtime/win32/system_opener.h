#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hostkit::win32 {

// Hands a target (address or path) to its default handler, or to the program `with` names as
// its one argument.
std::expected<void, std::string> open_with_system_handler(const std::string& target,
                                                          const std::optional<std::string>& with);

// The text that a program's command-line parser reads back as exactly `argument`.
std::wstring quote_command_argument(std::wstring_view argument);

}  // namespace hostkit::win32
