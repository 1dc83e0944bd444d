/*
 * Keeps one tray icon's picture, texts, menu and visibility as plain members and mirrors them into
 * an AppIndicator once show() has made one. The menu is built in the constructor, so it exists
 * before the indicator does. update() stores each accepted change and forwards it only when there
 * is an indicator; show() later reads whatever is stored by then. The picture travels as a file:
 * write_icon makes it, apply_icon swaps it for a new one, and the destructor of Indicator removes
 * it.
 */
#include "framework/runtime/gtk/gtk_tray.h"

#include <fmt/format.h>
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
std::optional<std::filesystem::path> write_icon(const std::string& id, unsigned generation,
                                                const std::optional<PngImage>& png,
                                                const std::optional<OwnedRgbaImage>& image) {
  // gdk_pixbuf_new_from_data reads raw memory by the sizes it is given, so pixels must pass
  // well_formed() first. An empty result is no error for the callers: they fall back to a stock
  // icon name.
  if (!png && (!image || !image->view().well_formed())) return std::nullopt;
  // The process id in the folder's name keeps two running programs from overwriting each other's
  // pictures.
  std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) /
                                 ("hostkit-tray-" + std::to_string(getpid()));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  std::string name;
  // Whatever is not a letter or digit becomes "_", so an id cannot add folders to the path:
  // "my.tray/1" gives "my_tray_1". The cast matters because isalnum is undefined for negative char
  // values.
  for (char c : id)
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  if (name.empty()) name = "tray";
  // The first picture has the plain name; after two changes the tray "main" uses "main-2.png".
  if (generation != 0) name += fmt::format("-{}", generation);
  const std::filesystem::path file = folder / (name + ".png");
  if (png) {
    const auto* data = reinterpret_cast<const gchar*>(png->bytes.data());
    if (!g_file_set_contents(file.c_str(), data, static_cast<gssize>(png->bytes.size()), nullptr)) {
      return std::nullopt;
    }
    return file;
  }
  // The pixbuf borrows the pixels (no destroy function is passed), so the image must outlive it.
  // Four bytes per pixel make the row length: 32 pixels across are 128 bytes.
  const auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      image->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image->width),
      static_cast<int>(image->height), static_cast<int>(image->width * 4), nullptr, nullptr));
  const gboolean saved = gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", nullptr, nullptr);
  if (!saved) return std::nullopt;
  return file;
}

}  // namespace

// The parts that need the desktop library, kept out of the header. The menu is set from the start,
// while the indicator and the file stay empty until show().
struct GtkTray::Indicator {
  GObjectPtr<AppIndicator> indicator;
  WidgetPtr menu;
  std::optional<std::filesystem::path> icon_file;

  ~Indicator() {
    // The order counts: the icon is first taken off the desktop, then the indicator goes before
    // the menu it points to, and the file is deleted last.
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

// A PNG wins over pixels: when the definition has both, pixels_ stays empty and the PNG is written
// unchanged.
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
  build_menu(icon.menu.value_or(Menu{}));
}

// The actions capture this, so the tray must stay at one address for as long as its menu lives.
void GtkTray::build_menu(const Menu& menu) {
  MenuActions actions;
  actions.on_item = [this](const std::string& id, std::optional<bool> checked) {
    if (on_menu_) on_menu_(MenuEvent{id, checked});
  };
  actions.on_predefined = [this](PredefinedItem item) {
    if (on_predefined_) on_predefined_(item);
  };
  WidgetPtr built = BuiltMenu::build_popup(menu, built_, std::move(actions));
  // The indicator gets the new menu before the old one is destroyed, so it never points at a dead
  // widget. Before show() the menu is only stored.
  if (indicator_->indicator)
    app_indicator_set_menu(indicator_->indicator.get(), GTK_MENU(built.get()));
  indicator_->menu = std::move(built);  // the menu shown before goes now
}

// Needs an existing indicator. The new file is written and announced before the old one is
// deleted, so the name the indicator holds is not pulled away early.
void GtkTray::apply_icon() {
  std::optional<std::filesystem::path> old = std::move(indicator_->icon_file);
  indicator_->icon_file = write_icon(id_, icon_generation_, png_, pixels_);
  const std::string icon_name =
      indicator_->icon_file ? indicator_->icon_file->string() : "application-default-icon";
  app_indicator_set_icon_full(indicator_->indicator.get(), icon_name.c_str(),
                              tooltip_.value_or(id_).c_str());
  if (old && old != indicator_->icon_file) {
    std::error_code error;
    std::filesystem::remove(*old, error);
  }
}

std::expected<void, std::string> GtkTray::update(const TrayChange& change) {
  // Checked before anything is stored, so a refused change leaves the tray as it was. A value of
  // true passes, as it asks for what the protocol does anyway.
  if (change.menu_on_left_click && !*change.menu_on_left_click) {
    return std::unexpected(
        "a tray icon's menu cannot be kept from the left click on this desktop: the "
        "status-notifier protocol opens the menu on every click");
  }
  AppIndicator* indicator = indicator_->indicator.get();
  if (change.icon) {
    // write_icon prefers the PNG, so the old one must be dropped or the new pixels would never
    // show.
    png_.reset();
    pixels_ = *change.icon;
    ++icon_generation_;
    if (indicator != nullptr) apply_icon();
  }
  // The optional is nested: an outer value with nothing inside means "remove the menu" and builds
  // an empty one.
  if (change.menu) build_menu(change.menu->value_or(Menu{}));
  if (change.tooltip) {
    tooltip_ = *change.tooltip;
    if (indicator != nullptr) app_indicator_set_title(indicator, tooltip_.value_or("").c_str());
  }
  if (change.title) {
    title_ = *change.title;
    if (indicator != nullptr) app_indicator_set_label(indicator, title_.value_or("").c_str(), "");
  }
  if (change.visible) {
    visible_ = *change.visible;
    if (indicator != nullptr) {
      app_indicator_set_status(
          indicator, visible_ ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    }
  }
  return {};
}

// False before show(). Afterwards it follows the visibility: a tray hidden by update() is not
// active, though shown() stays true.
bool GtkTray::active() const {
  return indicator_->indicator &&
         app_indicator_get_status(indicator_->indicator.get()) == APP_INDICATOR_STATUS_ACTIVE;
}

void GtkTray::show() {
  if (indicator_->indicator) return;
  indicator_->icon_file = write_icon(id_, icon_generation_, png_, pixels_);
  const std::string icon_name =
      indicator_->icon_file ? indicator_->icon_file->string() : "application-default-icon";
  const std::string indicator_id = id_.empty() ? "hostkit-tray" : id_;
  indicator_->indicator = GObjectPtr<AppIndicator>::adopt(app_indicator_new(
      indicator_id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  AppIndicator* indicator = indicator_->indicator.get();
  if (tooltip_) app_indicator_set_title(indicator, tooltip_->c_str());
  if (title_) app_indicator_set_label(indicator, title_->c_str(), "");
  // The status-notifier protocol offers a menu only; clicks on the icon itself are not
  // reported to the program, so the icon handler stays silent on this desktop.
  app_indicator_set_menu(indicator, GTK_MENU(indicator_->menu.get()));
  // A new indicator starts passive, so setting the status last brings the icon up with its picture
  // and menu already in place.
  app_indicator_set_status(indicator,
                           visible_ ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

bool GtkTray::shown() const {
  return static_cast<bool>(indicator_->indicator);
}

// Defined here, where Indicator is a complete type. indicator_ is the last member and goes first,
// so the menu's widgets are gone before built_ and the handlers they call.
GtkTray::~GtkTray() = default;

}  // namespace hostkit::gtk
