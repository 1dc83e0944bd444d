#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "webview/native_refs.h"

namespace webview {

// Preferred colour scheme of a web view's profile.
enum class WebViewTheme : std::uint8_t { Dark = 0, Light = 1, Auto = 2 };

// Options only the Windows backend reads. They are plain data so that portable code can set
// them; other backends ignore them.
struct WindowsWebViewOptions {
  // When present (even empty) exactly the browser argument string; nothing is composed.
  std::optional<std::string> browser_arguments;
  // Folder whose entries are loaded as browser extensions.
  std::optional<std::filesystem::path> extension_folder;
  // An environment to reuse; the options that shape a new environment then change nothing.
  std::shared_ptr<NativeEnvironment> environment;
  bool accelerator_keys = true;
  // Custom protocols served under "https" instead of "http".
  bool https_scheme = false;
  // 0 the default style, 1 overlay scroll bars.
  std::uint8_t scroll_bar_style = 0;
  bool load_extensions = false;
  bool default_context_menus = true;
  std::optional<WebViewTheme> theme;
};

}  // namespace webview
