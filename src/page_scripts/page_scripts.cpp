/*
 * Hands out the built-in page scripts as views, so no script text is copied. The constants behind
 * them are only declared here and defined in another translation unit; `extern` is needed because
 * a namespace-scope const would otherwise have internal linkage and the definitions would not be
 * found.
 */
#include "src/page_scripts/page_scripts.h"

namespace kivo::page_scripts {

namespace embedded {
extern const std::string_view chat_link_intercept_script;
extern const std::string_view waiting_on_verification_patch_script;
extern const std::string_view connectivity_overlay_script;
extern const std::string_view console_capture_script;
extern const std::string_view menu_key_handler_script;
}  // namespace embedded

std::string_view chat_link_intercept_script() {
  return embedded::chat_link_intercept_script;
}
std::string_view waiting_on_verification_patch_script() {
  return embedded::waiting_on_verification_patch_script;
}
std::string_view connectivity_overlay_script() {
  return embedded::connectivity_overlay_script;
}
std::string_view console_capture_script() {
  return embedded::console_capture_script;
}
std::string_view menu_key_handler_script() {
  return embedded::menu_key_handler_script;
}

}  // namespace kivo::page_scripts
