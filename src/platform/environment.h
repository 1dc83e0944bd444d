#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kivo::platform {

// The process's command-line arguments as UTF-8, the program's own path first; an argument
// that is not valid Unicode is none. `argc`/`argv` are main's (Windows reads the wide
// command line instead).
std::vector<std::optional<std::string>> command_line_arguments(int argc, char** argv);

// The value of an environment variable as UTF-8; none when it is unset or not valid Unicode.
std::optional<std::string> environment_text(const char* name);

}  // namespace kivo::platform
