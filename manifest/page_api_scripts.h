#pragma once

#include <string_view>
#include <vector>

namespace kivo::manifest {

// The framework's five page API scripts in the order they run on every page: the core script
// that defines the global page API object, then its "dialog", "os", "shell" and
// "windowState" parts. The texts are referred to in place.
std::vector<std::string_view> page_api_scripts();

}  // namespace kivo::manifest
