#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hostkit {

// A straight RGBA image, 8 bits a channel, rows top to bottom, referred to in place.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // Whether the bytes hold exactly width x height pixels of a non-empty picture.
  bool well_formed() const {
    return width != 0 && height != 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
  }
};

// An owned straight RGBA picture (pictures decoded or given at run time).
struct OwnedRgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  RgbaImage view() const { return RgbaImage{rgba, width, height}; }
};

}  // namespace hostkit
