#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kivo::manifest::brotli {

// Decodes one complete brotli stream (RFC 7932) with no bytes after it. Nothing when the
// stream is damaged, truncated, refers outside its window or the dictionary, or runs on.
std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream);

}  // namespace kivo::manifest::brotli
