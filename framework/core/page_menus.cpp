#include "framework/core/page_menus.h"

#include <fmt/format.h>

#include <limits>

#include "framework/core/app_core.h"
#include "framework/core/png_image.h"

namespace hostkit {

PageMenus::PageMenus() : objects([this] { return next_resource_id(); }) {}

void PageMenus::clear() {
  app_menu.reset();
  window_menus.clear();
  trays.clear();
  objects.clear();
}

namespace {

std::expected<std::vector<std::uint8_t>, std::string> bytes_of(const nlohmann::json& value,
                                                               std::string_view what) {
  if (!value.is_array()) return std::unexpected(fmt::format("{} must be an array of bytes", what));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& byte : value) {
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
      return std::unexpected(fmt::format("{} must be an array of bytes", what));
    }
    bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
  }
  return bytes;
}

std::expected<std::uint32_t, std::string> side_of(const nlohmann::json& image,
                                                  std::string_view key) {
  const auto found = image.find(key);
  if (found == image.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() == 0 ||
      found->get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected(
        fmt::format("the image's {} must be a whole number from 1 to 65535", key));
  }
  return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

}  // namespace

std::expected<OwnedRgbaImage, std::string> icon_from_json(const nlohmann::json& value) {
  if (value.is_array()) {
    auto bytes = bytes_of(value, "an icon");
    if (!bytes) return std::unexpected(bytes.error());
    auto image = decode_png(*bytes);
    if (!image) return std::unexpected("the icon is not a PNG image that can be decoded");
    return std::move(*image);
  }
  if (value.is_object() && value.contains("rgba")) {
    auto width = side_of(value, "width");
    if (!width) return std::unexpected(width.error());
    auto height = side_of(value, "height");
    if (!height) return std::unexpected(height.error());
    auto rgba = bytes_of(value["rgba"], "the image's rgba");
    if (!rgba) return std::unexpected(rgba.error());
    OwnedRgbaImage image{std::move(*rgba), *width, *height};
    if (!image.view().well_formed()) {
      return std::unexpected(
          fmt::format("the image's rgba must hold {} x {} x 4 bytes", *width, *height));
    }
    return image;
  }
  return std::unexpected("an icon must be PNG bytes or {rgba, width, height}");
}

void refresh_page_menus(AppCore& core, const MenuObject& changed) {
  PageMenus& menus = core.page_menus;
  if (menus.app_menu && menus.app_menu->contains(changed)) {
    Menu menu = menu_of(*menus.app_menu);
    if (core.runtime->set_app_menu(menu)) {
      std::lock_guard lock(core.menu_mutex);
      core.app_menu = std::move(menu);
    }
  }
  for (const auto& [label, root] : menus.window_menus) {
    if (root->contains(changed)) (void)core.runtime->set_window_menu(label, menu_of(*root));
  }
  for (const auto& [rid, tray] : menus.trays) {
    if (!tray.menu || !tray.menu->contains(changed)) continue;
    TrayChange change;
    change.menu = std::optional<Menu>(menu_of(*tray.menu));
    (void)core.runtime->update_tray(tray.id, change);
  }
}

void deliver_page_menu_event(AppCore& core, const MenuEvent& event) {
  for (const auto& object : core.page_menus.objects.with_item_id(event.id)) {
    if (event.checked && object->kind == MenuObjectKind::Check) object->checked = *event.checked;
    if (object->action) object->action(event.id);
  }
}

}  // namespace hostkit
