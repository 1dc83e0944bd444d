#pragma once

#include "framework/core/app_handle.h"
#include "framework/url/url.h"

namespace kivo {

// The navigation hook of the shell's "chat-external-navigation-handler" plugin: true allows
// the navigation.
bool external_link_navigation_guard(const hostkit::Window& window, const hostkit::url::Url& target);

}  // namespace kivo
