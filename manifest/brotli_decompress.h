#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kivo::manifest {

// Decompresses one complete brotli stream (RFC 7932). Nothing when the stream is damaged,
// truncated or followed by extra bytes.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace kivo::manifest
