#pragma once

#include <cstddef>
#include <span>

namespace base {

// Fills `out` from the operating system's random source; a failing source is fatal.
void fill_os_random(std::span<std::byte> out);

}  // namespace base
