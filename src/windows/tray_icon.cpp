#include "src/windows/tray_icon.h"

#include <memory>

#include "manifest/embedded_asset_tables.h"
#include "src/windows/main_window.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace kivo {

namespace {

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

std::optional<hostkit::OwnedRgbaImage> decode_png(std::span<const unsigned char> png) {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_ptr<unsigned char, StbFree> pixels(stbi_load_from_memory(
      png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4));
  if (!pixels) return std::nullopt;
  hostkit::OwnedRgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
  return image;
}

}  // namespace

std::optional<hostkit::OwnedRgbaImage> tray_icon_image(const hostkit::AppHandle& app) {
  if (auto decoded = decode_png(manifest::tables::tray_picture_png())) return decoded;
  const auto& icon = app.context().default_window_icon;
  if (!icon) return std::nullopt;
  return hostkit::OwnedRgbaImage{{icon->rgba.begin(), icon->rgba.end()}, icon->width, icon->height};
}

hostkit::Menu tray_menu() {
  using hostkit::MenuEntry;
  MenuEntry in_menu_bar = MenuEntry::check("tray_show_in_menu_bar", "Show in Menu Bar", true);
  in_menu_bar.enabled = false;
  return hostkit::Menu{{
      MenuEntry::item("tray_open_app", "Open Kivo"),
      MenuEntry::item("tray_open_chat", "Open Chat Window"),
      MenuEntry::item("tray_open_credits", "Open Credits"),
      MenuEntry::predefined_item(hostkit::PredefinedItem::Separator),
      std::move(in_menu_bar),
      MenuEntry::predefined_item(hostkit::PredefinedItem::Separator),
      MenuEntry::predefined_item(hostkit::PredefinedItem::Quit, "Quit Kivo"),
  }};
}

std::expected<void, std::string> build_tray_icon(const hostkit::AppHandle& app) {
  hostkit::TrayIcon icon;
  icon.id = "kivo-tray";
  icon.tooltip = "Kivo";
  icon.icon = tray_icon_image(app);
  icon.menu = tray_menu();
  icon.on_menu_event = on_tray_menu_event;
  icon.on_icon_event = on_tray_icon_event;
  return app.create_tray(std::move(icon));
}

void on_tray_menu_event(const hostkit::AppHandle& app, const hostkit::MenuEvent& event) {
  if (event.id == "tray_open_app") {
    show_main_window(app);
  } else if (event.id == "tray_open_chat") {
    show_main_window(app);
    navigate_main_window(app, "/chat");
  } else if (event.id == "tray_open_credits") {
    show_main_window(app);
    navigate_main_window(app, "/app/credits");
  }
}

void on_tray_icon_event(const hostkit::AppHandle& app, const hostkit::TrayIconEvent& event) {
  if (event.kind == hostkit::TrayIconEvent::Kind::Click) show_main_window(app);
}

}  // namespace kivo
