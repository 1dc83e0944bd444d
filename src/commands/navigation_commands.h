#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/core/app_handle.h"
#include "src/state/config_state.h"

namespace kivo {

// History moves in the calling web view; a failed evaluation is ignored.
void go_back(const hostkit::Window& window);
void go_forward(const hostkit::Window& window);
void reload_page(const hostkit::Window& window);

// Navigates the calling web view to `path` on the configured server's origin. Nothing
// happens when the stored server URL does not parse; a failed navigation is ignored.
void navigate_to(const hostkit::Window& window, ConfigState& state, std::string_view path);

// Hands an http, https, mailto or tel URL (its normalised form) to the system's default
// handler. Errors: "Invalid URL", "Unsupported URL scheme", "Failed to open URL in default
// browser".
std::expected<void, std::string> open_in_browser(const hostkit::AppHandle& app,
                                                 std::string_view url);

// Asks the shell-opener to open `url` with the system's default handler, naming no
// program; true when the system accepted it. Callers decide which URLs may go out.
bool open_external_url(const hostkit::AppHandle& app, const std::string& url);

}  // namespace kivo
