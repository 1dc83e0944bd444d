#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/core/rgba_image.h"
#include "framework/runtime/gtk/gtk_widget_ptr.h"

namespace hostkit::gtk {

// A picture for gtk_window_set_icon holding its own copy of the pixels; empty when the
// image is malformed.
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);

}  // namespace hostkit::gtk
