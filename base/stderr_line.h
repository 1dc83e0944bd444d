#pragma once

#include <string_view>

namespace base {

// Writes `line` and a line feed to standard error. A program started without a console has
// no such stream, so every failure is swallowed: a diagnostic never fails its caller.
void write_stderr_line(std::string_view line) noexcept;

}  // namespace base
