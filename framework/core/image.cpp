/*
 * Builds RGBA pictures from the forms a page can give, turning bad input into an error text.
 * `image_from_json` picks the route by the JSON type: a number looks up an existing picture, a
 * string goes to `image_from_path`, an array through `bytes_from_json` to `image_from_png`, and an
 * object to `image_from_rgba`. Numbers from the page pass through `whole_number` before they are
 * narrowed, so the casts that follow cannot cut them.
 */
#include "framework/core/image.h"

#include <fmt/format.h>

#include <fstream>
#include <limits>
#include <system_error>

#include "base/utf8_path.h"
#include "framework/core/png_image.h"

namespace hostkit {

namespace {

// A whole number from 0 to `most`, whatever integer form the JSON holds it in.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value, std::uint64_t most) {
  // The JSON library calls an unsigned number an integer too, so this test comes first and the
  // branch below sees signed storage only. A float gives nothing, even 5.0.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= most) return number;
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= most) {
      return static_cast<std::uint64_t>(number);
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<OwnedRgbaImage, std::string> image_from_png(std::span<const std::uint8_t> bytes) {
  auto image = decode_png(bytes);
  if (!image) {
    return std::unexpected(
        std::string("the bytes are not a PNG image that can be decoded (only PNG is supported)"));
  }
  return std::move(*image);
}

std::expected<OwnedRgbaImage, std::string> image_from_rgba(std::vector<std::uint8_t> rgba,
                                                           std::uint32_t width,
                                                           std::uint32_t height) {
  // Widening before multiplying matters: 65536 x 65536 is 4294967296, which would wrap to 0 in 32
  // bits.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (width == 0 || height == 0) {
    return std::unexpected(std::string("an image must be at least 1 x 1 pixels"));
  }
  // This limit must come before `pixels * 4` is computed, since the product of two very large
  // sides times four can exceed 64 bits.
  if (pixels > MAX_DECODED_PIXELS) {
    return std::unexpected(fmt::format("an image of {} x {} pixels is too large", width, height));
  }
  // The size must fit exactly: 2 x 3 pixels take 24 bytes, and 23 or 25 are refused.
  if (rgba.size() != pixels * 4) {
    return std::unexpected(
        fmt::format("{} bytes of RGBA do not make an image of {} x {} pixels ({} bytes expected)",
                    rgba.size(), width, height, pixels * 4));
  }
  return OwnedRgbaImage{std::move(rgba), width, height};
}

std::expected<OwnedRgbaImage, std::string> image_from_path(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    return std::unexpected(
        fmt::format("failed to read image file `{}`: {}", base::utf8_of(path), error.message()));
  }
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > MAX_IMAGE_FILE_BYTES) {
    return std::unexpected(fmt::format("image file `{}` is too large", base::utf8_of(path)));
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // The read asks for the size measured above. If the file has shrunk since then, the stream fails
  // and the partial bytes are dropped.
  if (!file || !file.read(reinterpret_cast<char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()))) {
    return std::unexpected(fmt::format("failed to read image file `{}`", base::utf8_of(path)));
  }
  auto image = decode_png(bytes);
  if (!image) {
    return std::unexpected(fmt::format(
        "image file `{}` is not a PNG image that can be decoded (only PNG is supported)",
        base::utf8_of(path)));
  }
  return std::move(*image);
}

std::expected<std::vector<std::uint8_t>, std::string> bytes_from_json(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(std::string("expected an array of bytes"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& element : value) {
    const auto byte = whole_number(element, 255);
    if (!byte) {
      return std::unexpected(
          fmt::format("expected an array of bytes, found the element {}", element.dump()));
    }
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

std::expected<OwnedRgbaImage, std::string> image_from_json(const ResourceTable& resources,
                                                           const nlohmann::json& value) {
  if (value.is_number_integer()) {
    // An id outside the range of `ResourceId`, such as -1, is reported as not found. Casting it
    // unchecked could turn it into the id of some other resource.
    const auto id = whole_number(value, std::numeric_limits<ResourceId>::max());
    if (!id) return std::unexpected(fmt::format("resource id {} not found", value.dump()));
    auto image = resources.get<ImageResource>(static_cast<ResourceId>(*id));
    if (!image) return std::unexpected(std::move(image.error()));
    // Returns a copy of the pixels; the resource keeps its own.
    return (*image)->image();
  }
  if (value.is_string()) {
    return image_from_path(base::path_from_utf8(value.get<std::string>()));
  }
  if (value.is_array()) {
    auto bytes = bytes_from_json(value);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return image_from_png(*bytes);
  }
  // All three keys are tested first because `[]` on a const JSON object requires the key to exist.
  // An object lacking one falls through to the general error at the end.
  if (value.is_object() && value.contains("rgba") && value.contains("width") &&
      value.contains("height")) {
    constexpr std::uint64_t MOST = std::numeric_limits<std::uint32_t>::max();
    const auto width = whole_number(value["width"], MOST);
    const auto height = whole_number(value["height"], MOST);
    if (!width || !height) {
      return std::unexpected(std::string("an image's width and height are whole pixel counts"));
    }
    // The sides are checked before the pixel array, which can be long, is converted.
    auto rgba = bytes_from_json(value["rgba"]);
    if (!rgba) return std::unexpected(std::move(rgba.error()));
    return image_from_rgba(std::move(*rgba), static_cast<std::uint32_t>(*width),
                           static_cast<std::uint32_t>(*height));
  }
  return std::unexpected(
      fmt::format("expected an image: a resource id, a PNG file's path, PNG bytes or "
                  "{{\"rgba\", \"width\", \"height\"}}, found {}",
                  value.type_name()));
}

}  // namespace hostkit
