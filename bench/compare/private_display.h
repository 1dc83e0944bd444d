#pragma once

namespace bench {

// Gives the benchmark and the programs it starts an X display: $DISPLAY when set, else a
// private Xvfb for the life of the process. The engine keeps its default settings (compositing
// included) unless `compositing` is false, which switches it off as the tests do.
void use_private_display(bool compositing);

}  // namespace bench
