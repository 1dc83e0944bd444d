/*
 * Sends mouse and key events to the X server, which treats them like input from real devices. They
 * therefore go to whatever is under the pointer or has the focus, not to a given window. The
 * functions flush after a press or release and then pause, so the program can handle one step
 * before the next arrives.
 */
#include "tests/e2e/program/x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace kivo::e2e {

namespace {

Display* x_display() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// The engine's web process sees the events some time after the server got them.
void settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

}  // namespace

void click_middle(const ShownWindow& window) {
  Display* display = x_display();
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window.id, DefaultRootWindow(display), window.width / 2,
                        window.height / 2, &x, &y, &child);
  // The pointer is moved first because a button event carries no position; -1 means the screen the
  // pointer is on.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  settle();
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  settle();
}

void press_chord(const std::vector<std::string>& keys) {
  Display* display = x_display();
  std::vector<KeyCode> codes;
  for (const auto& key : keys) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
    // All names are resolved before the first press, so an unknown one throws without leaving a
    // key held down.
    if (code == 0) throw std::invalid_argument("no key code for " + key);
    codes.push_back(code);
  }
  for (const KeyCode code : codes) {
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    settle();
  }
  // For Control_L, Shift_L, n the release order is n, Shift_L, Control_L, so the modifiers stay
  // down until n is up.
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XFlush(display);
    settle();
  }
}

}  // namespace kivo::e2e
