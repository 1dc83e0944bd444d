#include "framework/runtime/gtk/gtk_window_icon.h"

namespace hostkit::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  if (!image.well_formed()) return {};
  // The picture holds a reference of its own to the bytes.
  const base::native::GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

}  // namespace hostkit::gtk
