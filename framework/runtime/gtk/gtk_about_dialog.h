#pragma once

#include <gtk/gtk.h>

#include "framework/core/runtime.h"

namespace hostkit::gtk {

// Shows the application's About box (name, version, logo) for `parent` and returns at once:
// the box does not hold the windows, and it goes when it is closed or its window does. A
// nameless application shows the window's title instead. Call on the GTK main thread.
void show_about_dialog(const AboutInfo& info, GtkWindow* parent);

}  // namespace hostkit::gtk
