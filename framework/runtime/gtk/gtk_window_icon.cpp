#include "framework/runtime/gtk/gtk_window_icon.h"

namespace hostkit::gtk {

webview::webkitgtk::GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  using webview::webkitgtk::GObjectPtr;
  if (!image.well_formed()) return {};
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);  // the picture holds its own reference
  return GObjectPtr<GdkPixbuf>::adopt(pixbuf);
}

}  // namespace hostkit::gtk
