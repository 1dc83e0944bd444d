#pragma once

#include <cstddef>
#include <string_view>

#include "manifest/builtin_values.h"

// Values of the shell that the program builds in, each defined once here.
namespace kivo {

// The label of the window the application description creates at start-up.
inline constexpr std::string_view MAIN_WINDOW_LABEL = manifest::MAIN_WINDOW_LABEL;

// The built-in start page's settings view, in the custom-scheme form of the local origin.
inline constexpr std::string_view START_PAGE_SETTINGS_URL = "hostkit://localhost/#settings";

// The product's documentation site, opened by the Help menu.
inline constexpr std::string_view DOCS_URL = "https://docs.kivo.ai";

// The shell's own navigation plugin.
inline constexpr std::string_view NAVIGATION_PLUGIN_NAME = "chat-external-navigation-handler";

// The frontend debug log, beside config.json.
inline constexpr std::string_view FRONTEND_LOG_FILE_NAME = "frontend_debug.log";

// The debug switch and its environment variable.
inline constexpr std::string_view DEBUG_SWITCH = "--debug";
inline constexpr const char* DEBUG_ENVIRONMENT_VARIABLE = "KIVO_DEBUG";

// The thread that builds the application description: its stack and its name. Thread names
// are cut to what the system keeps (15 bytes on Linux), so the name is short.
inline constexpr std::size_t MANIFEST_THREAD_STACK_BYTES = 8 * 1024 * 1024;
inline constexpr std::string_view MANIFEST_THREAD_NAME = "gen-context";
inline constexpr std::string_view MANIFEST_THREAD_START_FAILURE =
    "unable to create thread with 8MiB stack";
inline constexpr std::string_view MANIFEST_FAILURE_LINE =
    "creating the generated application description failed";
// A fatal error that ends the program exits with this code.
inline constexpr int FATAL_EXIT_CODE = 101;
inline constexpr int MANIFEST_FAILURE_EXIT_CODE = FATAL_EXIT_CODE;

// The debug-mode prefix of diagnostic lines.
inline constexpr std::string_view DEBUG_LINE_PREFIX = "[KIVO DEBUG] ";

}  // namespace kivo
