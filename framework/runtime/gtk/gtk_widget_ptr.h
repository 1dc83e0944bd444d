#pragma once

#include <gtk/gtk.h>

#include "base/native/gobject_ptr.h"
#include "base/native/unique_native.h"

namespace hostkit::gtk {

using base::native::GObjectPtr;

// Takes a widget out of its parent (a top-level window off the screen) and drops the
// reference of its owner, so the widget is freed once nobody else holds it.
inline void destroy_widget(GtkWidget* widget) {
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

// Owns one widget with a reference of its own and destroys it once.
using WidgetPtr = base::native::UniqueNative<GtkWidget*, &destroy_widget>;

// Adopts a widget that was just made: its floating reference (or, for a top-level window, a
// new one) becomes the owner's.
inline WidgetPtr own_widget(GtkWidget* widget) {
  return WidgetPtr(GTK_WIDGET(g_object_ref_sink(widget)));
}

}  // namespace hostkit::gtk
