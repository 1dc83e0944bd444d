#pragma once

#include <string_view>

// Values that are built into the application, each defined once here. The start page
// (frontend/index.html) carries the public chat server's origin in its own text; a test holds
// it to PUBLIC_CHAT_ORIGIN.
namespace kivo::manifest {

inline constexpr std::string_view PRODUCT_NAME = "kivo-desktop";
inline constexpr std::string_view VERSION_TEXT = "0.1.0";
inline constexpr std::string_view PACKAGE_AUTHORS = "you";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Lightweight desktop app for Kivo Cloud";

// The maker's public chat server.
inline constexpr std::string_view PUBLIC_CHAT_HOST = "chat.kivo.ai";
inline constexpr std::string_view PUBLIC_CHAT_ORIGIN = "https://chat.kivo.ai";
// Remote grants admit https pages of the public chat server with any path.
inline constexpr std::string_view PUBLIC_CHAT_URL_PATTERN = "https://chat.kivo.ai/*";

// The labels of the public chat server's host in reverse order; the per-user folders of the
// application are named after it.
inline constexpr std::string_view APP_IDENTIFIER = "ai.kivo.chat";

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "KIVO";
inline constexpr std::string_view START_PAGE = "index.html";

// The content policy of the built-in pages: connections only to the local origin and the
// public chat server; no frames, forms or plugin objects.
inline constexpr std::string_view CONTENT_POLICY =
    "default-src 'self'; base-uri 'none'; form-action 'none'; object-src 'none'; "
    "frame-src 'none'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-inline'; connect-src 'self' https://chat.kivo.ai";

// Carried in the updater's plugin settings; no updater runs, so neither is ever used.
inline constexpr std::string_view UPDATE_FEED_URL =
    "https://github.com/kivo/desktop/releases/latest/download/latest.json";
// Base64 of a two-line public-key file (a comment line and a key line) made once for this
// application. A public key: nothing secret.
inline constexpr std::string_view UPDATE_PUBLIC_KEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IGtpdm8gZGVza3RvcCB1cGRhdGUgM0EyM0EwRjdENTQ2QTkxOApSV1FZcVViVjk2QW"
    "pPc2JKM0JjZzhzTjZVMzZIbWNsQmZNd0R3OTVGck5VdzBWdkNsS3hUZTNEbQo=";

// The permission name of the framework's version query: the framework's name + "-version".
inline constexpr std::string_view FRAMEWORK_VERSION_PERMISSION_NAME = "hostkit-version";

// The default window icon: the logo at this size, straight RGBA.
inline constexpr unsigned WINDOW_ICON_SIZE = 32;

namespace detail {
constexpr bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
}  // namespace detail

static_assert(PUBLIC_CHAT_ORIGIN.substr(0, 8) == "https://" &&
              PUBLIC_CHAT_ORIGIN.substr(8) == PUBLIC_CHAT_HOST);
static_assert(PUBLIC_CHAT_URL_PATTERN.substr(0, PUBLIC_CHAT_ORIGIN.size()) == PUBLIC_CHAT_ORIGIN &&
              PUBLIC_CHAT_URL_PATTERN.substr(PUBLIC_CHAT_ORIGIN.size()) == "/*");
static_assert(detail::ends_with(CONTENT_POLICY, PUBLIC_CHAT_ORIGIN) &&
              CONTENT_POLICY.size() == 203 + 1 + PUBLIC_CHAT_ORIGIN.size());
static_assert(UPDATE_FEED_URL.size() == 68 &&
              detail::ends_with(UPDATE_FEED_URL, "/releases/latest/download/latest.json"));
static_assert(UPDATE_PUBLIC_KEY.size() == 152);

}  // namespace kivo::manifest
