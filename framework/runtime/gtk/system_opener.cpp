/*
 * Opens a target in one of two ways: a named program is started directly with the target as its
 * argument, otherwise GIO launches the default handler for the target's URI, with xdg-open as the
 * second try. Local paths become file URIs first.
 */
#include "framework/runtime/gtk/system_opener.h"

#include <gio/gio.h>

#include <array>

#include "base/native/gobject_ptr.h"

namespace hostkit::gtk {

namespace {

using base::native::GCharPtr;
using base::native::GErrorPtr;
using base::native::GObjectPtr;

// An address has a scheme: letters, digits, "+", "-" or "." after a first letter, then ":".
bool has_scheme(const std::string& target) {
  return static_cast<bool>(GCharPtr(g_uri_parse_scheme(target.c_str())));
}

// The array must end with a null pointer. Success means only that the process was started; its
// later exit status is not seen here.
std::expected<void, std::string> spawn(const std::array<const char*, 3>& argv) {
  GError* failure = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &failure);
  const GErrorPtr error(failure);
  if (started) return {};
  return std::unexpected(error ? error.get()->message : "the program could not be started");
}

}  // namespace

std::expected<void, std::string> open_with_system_handler(const std::string& target,
                                                          const std::optional<std::string>& with) {
  if (target.empty()) return std::unexpected("nothing to open");
  if (with) return spawn({with->c_str(), target.c_str(), nullptr});

  std::string uri = target;
  // A relative path is resolved against the working directory, and special characters are escaped:
  // "a b.txt" ends in "a%20b.txt".
  if (!has_scheme(target)) {
    const auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(target.c_str()));
    uri = GCharPtr(g_file_get_uri(file.get())).get();
  }
  GError* failure = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure);
  const GErrorPtr error(failure);
  if (launched) return {};
  // GIO's message is kept because it is the one returned when xdg-open cannot be started either.
  std::string text = error ? error.get()->message : "no handler for the target";
  // Desktops without GIO handlers still have xdg-open; it reads the address as one argument.
  if (auto opened = spawn({"xdg-open", uri.c_str(), nullptr})) return {};
  return std::unexpected(std::move(text));
}

}  // namespace hostkit::gtk
