#include "manifest/brotli/decoder.h"
#include "manifest/brotli_decompress.h"

namespace kivo::manifest {

// Where no brotli library is packaged, the program's own decoder serves.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  return brotli::decode(stream);
}

}  // namespace kivo::manifest
