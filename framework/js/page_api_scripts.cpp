/*
 * Gives access to the embedded page scripts, singly or as one ordered list; both refer to the same
 * texts and copy none of them.
 */
#include "framework/js/page_api_scripts.h"

namespace hostkit::js {

namespace embedded {
// A const at namespace scope is local to its source file by default; `extern` makes these names
// refer to definitions elsewhere.
extern const std::string_view core_script;
extern const std::string_view dialog_script;
extern const std::string_view os_script;
extern const std::string_view shell_script;
extern const std::string_view window_state_script;
}  // namespace embedded

std::string_view core_script() {
  return embedded::core_script;
}
std::string_view dialog_script() {
  return embedded::dialog_script;
}
std::string_view os_script() {
  return embedded::os_script;
}
std::string_view shell_script() {
  return embedded::shell_script;
}
std::string_view window_state_script() {
  return embedded::window_state_script;
}

const std::vector<std::string_view>& page_api_scripts() {
  // Built once, on the first call, even when threads race for it.
  static const std::vector<std::string_view> scripts{embedded::core_script, embedded::dialog_script,
                                                     embedded::os_script, embedded::shell_script,
                                                     embedded::window_state_script};
  return scripts;
}

}  // namespace hostkit::js
