#pragma once

#include <string_view>
#include <vector>

namespace hostkit::js {

// The framework's page API scripts, in the order they must run: the core script that defines
// the global page API object first, then its "dialog", "os", "shell" and "windowState" parts,
// each of which does nothing without the core object. The texts live in the program's data.
const std::vector<std::string_view>& page_api_scripts();

// Each script by role, for callers that want one of them.
std::string_view core_script();
std::string_view dialog_script();
std::string_view os_script();
std::string_view shell_script();
std::string_view window_state_script();

}  // namespace hostkit::js
