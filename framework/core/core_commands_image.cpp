// "plugin:image|…" and "plugin:resources|close": images that pages make and address by their
// resource id, and the closing of any resource.
#include <utility>

#include "base/utf8_path.h"
#include "framework/core/core_commands.h"
#include "framework/core/image.h"

namespace hostkit {

namespace {

// Answers the new image's resource id.
void add_image(AppCore& core, InvokeResolver& resolver,
               std::expected<OwnedRgbaImage, std::string> image) {
  // Errors from making the image arrive here unopened, so the three commands that make images need
  // no error handling of their own.
  if (!image) return resolver.reject(image.error());
  // The pixels are moved into the resource table and the page gets only a number for them. It
  // gives the image up again with `plugin:resources|close`.
  auto id = core.resources.add(std::make_shared<ImageResource>(std::move(*image)));
  if (!id) return resolver.reject(id.error());
  resolver.resolve(*id);
}

// The conversion is passed in explicitly, so `bytes_from_json` alone decides which JSON forms
// count as bytes.
std::expected<std::vector<std::uint8_t>, std::string> bytes_arg(Invoke& invoke,
                                                                std::string_view key) {
  return invoke.arg_with<std::vector<std::uint8_t>>(key, bytes_from_json);
}

}  // namespace

// `new`, `from_bytes` and `from_path` end in `add_image`, which answers in either case; `rgba` and
// `size` read an image made earlier.
bool serve_image_command(AppCore& core, Invoke& invoke) {
  const std::string& command = invoke.command();
  InvokeResolver& resolver = invoke.resolver();
  if (command == "new") {
    auto rgba = bytes_arg(invoke, "rgba");
    if (!rgba) return resolver.reject(rgba.error()), true;
    auto width = invoke.arg<std::uint32_t>("width");
    if (!width) return resolver.reject(width.error()), true;
    auto height = invoke.arg<std::uint32_t>("height");
    if (!height) return resolver.reject(height.error()), true;
    add_image(core, resolver, image_from_rgba(std::move(*rgba), *width, *height));
    return true;
  }
  if (command == "from_bytes") {
    auto bytes = bytes_arg(invoke, "bytes");
    if (!bytes) return resolver.reject(bytes.error()), true;
    add_image(core, resolver, image_from_png(*bytes));
    return true;
  }
  if (command == "from_path") {
    auto path = invoke.arg<std::string>("path");
    if (!path) return resolver.reject(path.error()), true;
    // The page's text is UTF-8, while a path built straight from a narrow string would be read in
    // the system's code page on Windows and garble names with other letters.
    add_image(core, resolver, image_from_path(base::path_from_utf8(*path)));
    return true;
  }
  if (command == "rgba" || command == "size") {
    auto id = invoke.arg<ResourceId>("rid");
    if (!id) return resolver.reject(id.error()), true;
    auto image = core.resources.get<ImageResource>(*id);
    if (!image) return resolver.reject(image.error()), true;
    const OwnedRgbaImage& pixels = (*image)->image();
    // The bytes carry no dimensions, so a page needs both commands to rebuild an image: 2 by 2
    // pixels are 16 bytes of `rgba`, and only `size` tells them from 4 by 1.
    if (command == "rgba") {
      resolver.resolve(pixels.rgba);
    } else {
      resolver.resolve({{"width", pixels.width}, {"height", pixels.height}});
    }
    return true;
  }
  return false;
}

// The id is not looked up as an image, so this closes a resource of any type. `respond_result`
// turns the outcome into the answer or the rejection.
bool serve_resources_command(AppCore& core, Invoke& invoke) {
  if (invoke.command() != "close") return false;
  auto id = invoke.arg<ResourceId>("rid");
  if (!id) return invoke.resolver().reject(id.error()), true;
  invoke.resolver().respond_result(core.resources.close(*id));
  return true;
}

}  // namespace hostkit
