// Displays, the pointer and what a window is besides its geometry, as GDK and GTK report them.
// GDK speaks in application pixels; pages get physical ones (times the display's scale).
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/native/gobject_ptr.h"
#include "framework/runtime/gtk/gtk_runtime.h"

namespace hostkit::gtk {

namespace {

MonitorInfo monitor_info(GdkMonitor* monitor) {
  GdkRectangle area{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
  MonitorInfo info;
  if (const char* model = gdk_monitor_get_model(monitor); model != nullptr && *model != '\0') {
    info.name = model;
  }
  info.x = area.x * scale;
  info.y = area.y * scale;
  info.width = static_cast<unsigned>(std::max(area.width, 0) * scale);
  info.height = static_cast<unsigned>(std::max(area.height, 0) * scale);
  info.work_x = work.x * scale;
  info.work_y = work.y * scale;
  info.work_width = static_cast<unsigned>(std::max(work.width, 0) * scale);
  info.work_height = static_cast<unsigned>(std::max(work.height, 0) * scale);
  info.scale_factor = scale;
  return info;
}

// The primary display; a desktop that names none (Wayland, a bare X server) has the first.
GdkMonitor* primary_of(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  return primary;
}

// The system's theme: the settings' dark preference, or a theme named as dark.
Theme system_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return Theme::Light;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  const base::native::GCharPtr owned(name);
  std::string theme = owned.get() != nullptr ? owned.get() : "";
  std::transform(theme.begin(), theme.end(), theme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return prefer_dark || theme.find("dark") != std::string::npos ? Theme::Dark : Theme::Light;
}

}  // namespace

std::vector<MonitorInfo> GtkRuntime::monitors() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  std::vector<MonitorInfo> monitors;
  GdkMonitor* primary = primary_of(display);
  if (primary != nullptr) monitors.push_back(monitor_info(primary));
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != nullptr && monitor != primary) monitors.push_back(monitor_info(monitor));
  }
  return monitors;
}

std::optional<MonitorInfo> GtkRuntime::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = display != nullptr ? primary_of(display) : nullptr;
  if (primary == nullptr) return std::nullopt;
  return monitor_info(primary);
}

std::expected<ScreenPoint, std::string> GtkRuntime::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::unexpected(std::string("no pointer device"));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor != nullptr ? std::max(gdk_monitor_get_scale_factor(monitor), 1) : 1;
  return ScreenPoint{x * scale, y * scale};
}

std::optional<MonitorInfo> GtkRuntime::monitor_of(const GtkWindowRecord& record) const {
  GtkWidget* widget = record.window.get();
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* window = gtk_widget_get_window(widget)) {
    monitor = gdk_display_get_monitor_at_window(display, window);
  } else {
    // Not shown yet: the display where it will appear.
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

WindowTraits GtkRuntime::traits_of(const GtkWindowRecord& record) const {
  GtkWindow* window = GTK_WINDOW(record.window.get());
  const WindowDefinition& definition = record.definition;
  WindowTraits traits;
  if (const gchar* title = gtk_window_get_title(window)) traits.title = title;
  traits.theme = definition.theme.value_or(system_theme());
  traits.scale_factor = std::max(gtk_widget_get_scale_factor(record.window.get()), 1);
  // GTK keeps no "keep above" flag to read back: the window manager's state tells once it has
  // taken the window, the definition before.
  traits.always_on_top = (record.state & GDK_WINDOW_STATE_ABOVE) != 0 || definition.always_on_top;
  traits.resizable = gtk_window_get_resizable(window) != FALSE;
  // GTK 3 has no maximize or minimize switch of its own: a window that cannot be resized cannot
  // be maximized, and every window can be minimized unless the definition says otherwise.
  traits.maximizable = traits.resizable && definition.maximizable;
  traits.minimizable = definition.minimizable;
  traits.closable = gtk_window_get_deletable(window) != FALSE;
  return traits;
}

}  // namespace hostkit::gtk
