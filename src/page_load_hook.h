#pragma once

#include "framework/core/app_handle.h"
#include "framework/core/plugin.h"

namespace kivo {

// The shell's page-load hook, called for both phases of every page load in every web view,
// before the plugins' hooks: records the page's address and origin in ConfigState, evaluates
// the injected page scripts and re-applies the menu-bar setting to the page's window.
void on_page_load(const hostkit::Window& window, const hostkit::PageLoadEvent& event);

}  // namespace kivo
