#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/core/resource_table.h"
#include "framework/core/tray.h"

namespace hostkit {

// A picture that pages made (from PNG bytes, a PNG file or RGBA pixels) and address by its
// resource id: straight RGBA, 8 bits a channel, rows top to bottom. It never changes, so it
// can be read from any thread.
class ImageResource final : public Resource {
 public:
  static constexpr std::string_view KIND = "image";
  explicit ImageResource(OwnedRgbaImage image) : image_(std::move(image)) {}
  std::string_view kind() const override { return KIND; }
  const OwnedRgbaImage& image() const { return image_; }

 private:
  OwnedRgbaImage image_;
};

// The largest PNG file from_path reads.
inline constexpr std::uintmax_t MAX_IMAGE_FILE_BYTES = 64ull * 1024 * 1024;

// Pictures from what pages give. Only PNG is decoded; every failure is an error text.
std::expected<OwnedRgbaImage, std::string> image_from_png(std::span<const std::uint8_t> bytes);
std::expected<OwnedRgbaImage, std::string> image_from_rgba(std::vector<std::uint8_t> rgba,
                                                           std::uint32_t width,
                                                           std::uint32_t height);
std::expected<OwnedRgbaImage, std::string> image_from_path(const std::filesystem::path& path);

// A byte array of a page: a JSON array of integers 0..255.
std::expected<std::vector<std::uint8_t>, std::string> bytes_from_json(const nlohmann::json& value);

// An image argument as pages pass it (an icon of a menu item or a tray): the resource id of an
// image, a PNG file's path, the PNG file's bytes (an array of integers 0..255) or an object
// {"rgba": [...], "width": w, "height": h}.
std::expected<OwnedRgbaImage, std::string> image_from_json(const ResourceTable& resources,
                                                           const nlohmann::json& value);

}  // namespace hostkit
