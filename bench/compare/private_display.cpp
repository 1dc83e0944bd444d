/*
 * Prepares the display and engine settings through the process environment, which started programs
 * inherit, so it has to run before they are launched.
 */
#include "bench/compare/private_display.h"

#include <cstdlib>

#include "tests/support/private_xvfb.h"

namespace bench {

void use_private_display(bool compositing) {
  kivo::testing::ensure_x_display();
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  if (compositing) {
    ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  } else {
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  }
}

}  // namespace bench
