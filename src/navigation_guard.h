#pragma once

#include "framework/core/app_handle.h"
#include "framework/url/url.h"

namespace kivo {

// The navigation hook of the shell's "chat-external-navigation-handler" plugin: true allows
// the navigation. A navigation that leaves a chat session page for another server, or for a
// mail or phone link, is handed to the system's default handler and refused.
bool external_link_navigation_guard(const hostkit::Window& window, const hostkit::url::Url& target);

// True when `page` is a chat session page (path beginning with "/app", a "chatId" query
// parameter) and `target` is a mailto or tel URL, or an http(s) URL whose scheme, host or
// port (default ports filled in) differs from the page's.
bool is_external_chat_navigation(const hostkit::url::Url& page, const hostkit::url::Url& target);

}  // namespace kivo
