#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/core/tray.h"

namespace hostkit {

// The size a PNG's header states when it begins a non-empty 8-bit RGBA picture (signature and
// IHDR chunk); nothing for any other bytes. Reads 33 bytes and decodes nothing.
std::optional<PngImage> read_png_header(std::span<const std::uint8_t> bytes);

// The straight RGBA pixels of a PNG, for runtimes that show pixels; nothing when it does not
// decode.
std::optional<OwnedRgbaImage> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace hostkit
