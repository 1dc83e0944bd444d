#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/core/tray.h"

namespace hostkit {

// The size a PNG's header states when it begins a non-empty 8-bit RGBA picture (signature and
// IHDR chunk); nothing for any other bytes. Reads 33 bytes and decodes nothing.
std::optional<PngImage> read_png_header(std::span<const std::uint8_t> bytes);

// The most pixels a decoded picture may have (64 MiB of RGBA): a PNG of a few bytes can state
// a size whose pixels would not fit in memory.
inline constexpr std::uint64_t MAX_DECODED_PIXELS = 16ull * 1024 * 1024;

// The straight RGBA pixels of a PNG, for runtimes that show pixels; nothing when it does not
// decode or states more than MAX_DECODED_PIXELS.
std::optional<OwnedRgbaImage> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace hostkit
