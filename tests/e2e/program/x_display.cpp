/*
 * Finds, closes and photographs windows through Xlib and GDK. All three functions use GDK's
 * default display, which has to be open before they are called. The ShownWindow from
 * find_shown_window is a snapshot that the other two take as input: its id addresses the window,
 * and its size sets the area that is saved.
 */
#include "tests/e2e/program/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace kivo::e2e {

namespace {

Display* x_display() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

}  // namespace

std::optional<ShownWindow> find_shown_window(const std::string& title) {
  Display* display = x_display();
  Window root = DefaultRootWindow(display);
  Window root_out = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are listed, so a window that a window manager has put inside
  // a frame is not found by its own title.
  if (XQueryTree(display, root, &root_out, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<ShownWindow> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    // A window can vanish between the listing and this query; it is then skipped.
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = ShownWindow{children[i], attributes.width, attributes.height};
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

void request_close(const ShownWindow& window) {
  Display* display = x_display();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window.
  XSendEvent(display, window.id, False, NoEventMask, &event);
  XFlush(display);
}

bool save_screenshot(const ShownWindow& window, const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  Display* display = x_display();
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window.id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  // The pixels come from the root window at the window's present position, so anything that covers
  // the window is in the picture too.
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, x, y, window.width, window.height);
  if (picture == nullptr) return false;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const gboolean saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved;
}

}  // namespace kivo::e2e
