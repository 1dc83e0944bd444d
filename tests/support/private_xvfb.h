#pragma once

namespace kivo::testing {

// Gives this process, and every program it starts, an X display: $DISPLAY when set, else a
// private Xvfb on a free display number for the life of the process, named in $DISPLAY.
// Shared by the tests and the benchmarks.
void ensure_x_display();

}  // namespace kivo::testing
