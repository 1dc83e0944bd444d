/*
 * Encodes pixels as a PNG in memory by letting stb append its output to a vector.
 */
#include "tests/support/png_writer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kivo::testing {

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, int width, int height) {
  std::vector<std::uint8_t> file;
  // Four channels and a stride of width * 4 mean rgba must hold width * height * 4 bytes: 24 for a
  // 2 by 3 image.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
      },
      &file, width, height, 4, rgba.data(), width * 4);
  return file;
}

}  // namespace kivo::testing
