#include "framework/runtime/gtk/system_opener.h"

#include <gio/gio.h>

#include <array>

namespace hostkit::gtk {

namespace {

// An address has a scheme: letters, digits, "+", "-" or "." after a first letter, then ":".
bool has_scheme(const std::string& target) {
  gchar* scheme = g_uri_parse_scheme(target.c_str());
  const bool found = scheme != nullptr;
  g_free(scheme);
  return found;
}

std::expected<void, std::string> spawn(const std::array<const char*, 3>& argv) {
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &error);
  if (started) return {};
  std::string text = error != nullptr ? error->message : "the program could not be started";
  if (error != nullptr) g_error_free(error);
  return std::unexpected(std::move(text));
}

}  // namespace

std::expected<void, std::string> open_with_system_handler(const std::string& target,
                                                          const std::optional<std::string>& with) {
  if (target.empty()) return std::unexpected("nothing to open");
  if (with) return spawn({with->c_str(), target.c_str(), nullptr});

  std::string uri = target;
  if (!has_scheme(target)) {
    GFile* file = g_file_new_for_path(target.c_str());
    gchar* file_uri = g_file_get_uri(file);
    uri = file_uri;
    g_free(file_uri);
    g_object_unref(file);
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string text = error != nullptr ? error->message : "no handler for the target";
  if (error != nullptr) g_error_free(error);
  // Desktops without GIO handlers still have xdg-open; it reads the address as one argument.
  if (auto opened = spawn({"xdg-open", uri.c_str(), nullptr})) return {};
  return std::unexpected(std::move(text));
}

}  // namespace hostkit::gtk
