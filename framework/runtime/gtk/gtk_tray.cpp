#include "framework/runtime/gtk/gtk_tray.h"

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>

#include "base/native/gobject_ptr.h"

namespace hostkit::gtk {

namespace {

// The indicator takes its picture from a file: the icon is written as a PNG into a private
// folder of the user's runtime directory, named after the tray's id. A PNG is written as it is;
// pixels are encoded first.
std::optional<std::filesystem::path> write_icon(const std::string& id,
                                                const std::optional<PngImage>& png,
                                                const std::optional<OwnedRgbaImage>& image) {
  if (!png && (!image || !image->view().well_formed())) return std::nullopt;
  std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) /
                                 ("hostkit-tray-" + std::to_string(getpid()));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  std::string name;
  for (char c : id)
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  const std::filesystem::path file = folder / (name.empty() ? "tray.png" : name + ".png");
  if (png) {
    const auto* data = reinterpret_cast<const gchar*>(png->bytes.data());
    if (!g_file_set_contents(file.c_str(), data, static_cast<gssize>(png->bytes.size()), nullptr)) {
      return std::nullopt;
    }
    return file;
  }
  const auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      image->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image->width),
      static_cast<int>(image->height), static_cast<int>(image->width * 4), nullptr, nullptr));
  const gboolean saved = gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", nullptr, nullptr);
  if (!saved) return std::nullopt;
  return file;
}

}  // namespace

struct GtkTray::Indicator {
  GObjectPtr<AppIndicator> indicator;
  WidgetPtr menu;
  std::optional<std::filesystem::path> icon_file;

  ~Indicator() {
    if (indicator) app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
    indicator.reset();
    menu.reset();
    if (icon_file) {
      std::error_code error;
      std::filesystem::remove(*icon_file, error);
      std::filesystem::remove(icon_file->parent_path(), error);  // only once it is empty
    }
  }
};

GtkTray::GtkTray(const TrayIcon& icon, std::function<void(const MenuEvent&)> on_menu,
                 std::function<void(const TrayIconEvent&)> on_icon,
                 std::function<void(PredefinedItem)> on_predefined)
    : id_(icon.id),
      tooltip_(icon.tooltip),
      png_(icon.png),
      pixels_(icon.png ? std::nullopt : icon.icon),
      on_menu_(std::move(on_menu)),
      on_icon_(std::move(on_icon)),
      on_predefined_(std::move(on_predefined)),
      indicator_(std::make_unique<Indicator>()) {
  MenuActions actions;
  actions.on_item = [this](const std::string& id, std::optional<bool>) {
    if (on_menu_) on_menu_(MenuEvent{id});
  };
  actions.on_predefined = [this](PredefinedItem item) {
    if (on_predefined_) on_predefined_(item);
  };
  const Menu menu = icon.menu.value_or(Menu{});
  indicator_->menu = BuiltMenu::build_popup(menu, built_, std::move(actions));
}

void GtkTray::show() {
  if (indicator_->indicator) return;
  indicator_->icon_file = write_icon(id_, png_, pixels_);
  pixels_.reset();
  const std::string icon_name =
      indicator_->icon_file ? indicator_->icon_file->string() : "application-default-icon";
  const std::string indicator_id = id_.empty() ? "hostkit-tray" : id_;
  indicator_->indicator = GObjectPtr<AppIndicator>::adopt(app_indicator_new(
      indicator_id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  AppIndicator* indicator = indicator_->indicator.get();
  if (tooltip_) app_indicator_set_title(indicator, tooltip_->c_str());
  // The status-notifier protocol offers a menu only; clicks on the icon itself are not
  // reported to the program, so the icon handler stays silent on this desktop.
  app_indicator_set_menu(indicator, GTK_MENU(indicator_->menu.get()));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}

bool GtkTray::shown() const {
  return static_cast<bool>(indicator_->indicator);
}

GtkTray::~GtkTray() = default;

}  // namespace hostkit::gtk
