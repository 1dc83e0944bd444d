#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kivo {

// One command-line argument as text; none when it is not valid Unicode.
using ArgumentText = std::optional<std::string>;

// Debug mode: an argument that is exactly "--debug" (the program's own path included in the
// walk) turns it on and the environment is not read; else KIVO_DEBUG set to any valid text,
// the empty text included. `read_environment` answers none when the variable is unset or its
// value is not valid text.
bool decide_debug_mode(std::span<const ArgumentText> arguments,
                       const std::function<std::optional<std::string>()>& read_environment);

}  // namespace kivo
