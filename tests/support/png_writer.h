#pragma once

#include <cstdint>
#include <vector>

namespace kivo::testing {

// The PNG file of straight RGBA pixels, rows top to bottom.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, int width, int height);

}  // namespace kivo::testing
