#pragma once

#include <string_view>

// The page scripts that the shell evaluates into every page on each page load. Each installs
// itself at most once per document, guarded by a page global, and decides for itself on which
// pages it acts. The texts are built into the program from src/page_scripts/*.js.
namespace kivo::page_scripts {

// Links and window-open calls on chat session pages navigate in place; "mailto:" and "tel:"
// targets go to `open_in_browser`.
std::string_view chat_link_intercept_script();
// The actions panel of the chat server's waiting-on-verification page.
std::string_view waiting_on_verification_patch_script();
// The "Reconnecting to Kivo" overlay while the chat server is unreachable.
std::string_view connectivity_overlay_script();
// Copies console output, uncaught errors and unhandled rejections to `log_from_frontend`.
std::string_view console_capture_script();
// A lone press and release of Alt calls `toggle_menu_bar`.
std::string_view menu_key_handler_script();

}  // namespace kivo::page_scripts
