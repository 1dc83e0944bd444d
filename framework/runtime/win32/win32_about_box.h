#pragma once

#include <windows.h>

#include "framework/core/runtime.h"

namespace hostkit::win32 {

// The About box's text: the product's name, then "Version <version>" on a line of its own.
std::wstring about_box_text(const AboutInfo& info, const std::wstring& fallback_name);

// Shows the application's About box (name, version and logo) without an owner window on the
// calling thread and waits until it is closed. The other windows stay usable meanwhile. A
// nameless application shows `fallback_name` (the window's title).
void run_about_box(const AboutInfo& info, const std::wstring& fallback_name);

}  // namespace hostkit::win32
