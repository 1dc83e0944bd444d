/*
 * Reads PNG bytes at two depths that share no state. read_png_header compares fixed byte positions
 * and keeps only the stated size, so its result still refers to the caller's bytes and proves
 * nothing about the pixel data behind the header. decode_png lets stb_image expand the picture and
 * copies the pixels into a vector the result owns.
 */
#include "framework/core/png_image.h"

#include <array>
#include <limits>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace hostkit {

namespace {

// The caller must make sure that at + 3 is inside the span. Each byte is widened before its shift,
// because a promoted signed int would overflow for a top byte of 0x80 or more. Bytes 0, 0, 1, 0
// give 256.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

std::optional<PngImage> read_png_header(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 8> SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::array<std::uint8_t, 8> IHDR_START{0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  constexpr std::uint8_t EIGHT_BITS = 8;
  constexpr std::uint8_t RGBA = 6;
  // 33 bytes are the 8-byte signature, the chunk's length and type (8), its 13 data bytes and its
  // 4-byte checksum. The size test comes first, so the fixed offsets below stay in range.
  if (bytes.size() < 33 || !std::equal(SIGNATURE.begin(), SIGNATURE.end(), bytes.begin()) ||
      !std::equal(IHDR_START.begin(), IHDR_START.end(), bytes.begin() + 8)) {
    return std::nullopt;
  }
  const std::uint32_t width = big_endian(bytes, 16);
  const std::uint32_t height = big_endian(bytes, 20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
      bytes[24] != EIGHT_BITS || bytes[25] != RGBA) {
    return std::nullopt;
  }
  return PngImage{bytes, width, height};
}

std::optional<OwnedRgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // stb_image takes the length as an int, hence the first test. The stated size is checked before
  // any pixels are decoded: 4096 x 4096 just passes, 4097 x 4096 does not.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                             &channels) ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MAX_DECODED_PIXELS) {
    return std::nullopt;
  }
  // The final 4 asks for RGBA whatever the file stores; `channels` receives the file's own count.
  // The unique_ptr frees stb_image's buffer even if the copy below throws.
  std::unique_ptr<unsigned char, StbFree> pixels(stbi_load_from_memory(
      bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4));
  if (!pixels) return std::nullopt;
  OwnedRgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
  return image;
}

}  // namespace hostkit
