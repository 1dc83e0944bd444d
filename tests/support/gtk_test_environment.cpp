/*
 * Prepares a display and GTK for the test program, then lets tests drive the main context by
 * polling.
 */
#include "tests/support/gtk_test_environment.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "tests/support/private_xvfb.h"

namespace kivo::testing {

// The variables must be set before gtk_init, which reads the backend choice. Overwrite is 0, so
// values from the caller's environment win.
void init_gtk_for_tests(int* argc, char*** argv) {
  ensure_x_display();
  // No GPU here: software drawing keeps the engine from probing for one.
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  ::setenv("GDK_BACKEND", "x11", 0);
  ::setenv("NO_AT_BRIDGE", "1", 0);
  gtk_init(argc, argv);
}

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Doesn't block, so the deadline is still checked when no events come; it sleeps 1 ms only
    // when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

}  // namespace kivo::testing
