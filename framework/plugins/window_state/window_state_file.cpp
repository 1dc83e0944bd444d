/*
 * Turns saved window states into JSON text and back, and merges them with the geometry of live
 * windows. Loading goes from file to text to map, dropping entries that cannot be read; saving
 * goes the other way and ends in an atomic write. The two merge functions touch neither files nor
 * windows: update_window_state moves live values into a saved state, and restored_geometry moves
 * saved values over a live geometry. Both change only the kinds whose bits are set in the flags.
 */
#include "framework/plugins/window_state/window_state_file.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/utf8_path.h"

namespace hostkit::plugins {
namespace {

using nlohmann::json;

// Reads through a 64-bit value so that the range can be checked before narrowing: for an unsigned
// field, -1 and 4294967296 are both refused. A missing key or a fraction such as 800.5 also fails,
// and `out` is then left as it was.
template <typename T>
bool read_integer(const json& object, const char* key, T& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  const auto value = it->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

// A missing or non-boolean entry leaves `out` alone, so the default set in WindowState stands.
void read_flag(const json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_boolean()) out = it->get<bool>();
}

std::optional<WindowState> read_state(const json& object) {
  if (!object.is_object()) return std::nullopt;
  WindowState state;
  // Size and position are required, and an entry lacking one of them is dropped whole. The flags
  // below are optional.
  if (!read_integer(object, "width", state.width) ||
      !read_integer(object, "height", state.height) || !read_integer(object, "x", state.x) ||
      !read_integer(object, "y", state.y)) {
    return std::nullopt;
  }
  read_flag(object, "maximized", state.maximized);
  read_flag(object, "visible", state.visible);
  read_flag(object, "decorated", state.decorated);
  read_flag(object, "fullscreen", state.fullscreen);
  return state;
}

}  // namespace

std::filesystem::path window_state_file_path(const std::filesystem::path& config_base,
                                             std::string_view identifier,
                                             std::string_view filename) {
  return config_base / base::path_from_utf8(identifier) / base::path_from_utf8(filename);
}

std::string serialize_window_states(const WindowStateMap& states) {
  // The ordered variant writes the fields in the order listed here; the labels come sorted from
  // the map.
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    root[label] = {{"width", state.width},
                   {"height", state.height},
                   {"x", state.x},
                   {"y", state.y},
                   {"maximized", state.maximized},
                   {"visible", state.visible},
                   {"decorated", state.decorated},
                   {"fullscreen", state.fullscreen}};
  }
  return root.dump(2);
}

std::expected<WindowStateMap, std::string> parse_window_states(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which the next test turns into an
  // error.
  const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) {
    return std::unexpected(std::string("the window-state file is not a JSON object"));
  }
  WindowStateMap states;
  for (const auto& [label, value] : root.items()) {
    // One bad entry costs only its own window's state; the others are still loaded.
    if (auto state = read_state(value)) states.emplace(label, *state);
  }
  return states;
}

std::expected<WindowStateMap, std::string> load_window_states(const std::filesystem::path& file) {
  std::error_code error;
  // This overload reports trouble through `error` instead of throwing. A path that cannot be
  // examined also yields false and so counts as missing.
  if (!std::filesystem::exists(file, error)) return WindowStateMap{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
  // The extra parentheses keep this from being read as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_window_states(text);
}

std::expected<void, std::string> save_window_states(const std::filesystem::path& file,
                                                    const WindowStateMap& states) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // The error code is tested, not the return value, because create_directories also returns false
  // when the folder already exists.
  if (error) {
    return std::unexpected(
        fmt::format("cannot create {}: {}", file.parent_path().string(), error.message()));
  }
  if (auto written = base::write_file_atomically(file, serialize_window_states(states)); !written) {
    return std::unexpected(
        fmt::format("cannot write {}: {}", file.string(), written.error().message()));
  }
  return {};
}

WindowState update_window_state(WindowState saved, const WindowGeometry& current,
                                std::uint32_t flags) {
  // Only a window in its normal form has a size worth keeping. With 800x600 saved and the window
  // now maximized at 1920x1080, the saved size stays 800x600 and only the maximized flag changes.
  const bool normal = !current.maximized && !current.minimized && !current.fullscreen;
  // A new entry has size 0x0, so its first snapshot takes whatever geometry there is, even a
  // maximized one. This is worked out before the size is overwritten; tested later, it would be
  // false by the time the position is handled.
  const bool never_sized = saved.width == 0 || saved.height == 0;
  if ((flags & STATE_SIZE) && (normal || never_sized)) {
    saved.width = current.width;
    saved.height = current.height;
  }
  if ((flags & STATE_POSITION) && (normal || never_sized)) {
    saved.x = current.x;
    saved.y = current.y;
  }
  // The flags follow the window in whatever form it is, unlike size and position.
  if (flags & STATE_MAXIMIZED) saved.maximized = current.maximized;
  if (flags & STATE_VISIBLE) saved.visible = current.visible;
  if (flags & STATE_DECORATIONS) saved.decorated = current.decorated;
  if (flags & STATE_FULLSCREEN) saved.fullscreen = current.fullscreen;
  return saved;
}

WindowGeometry restored_geometry(const WindowState& saved, WindowGeometry current,
                                 std::uint32_t flags) {
  // A zero width or height means that no size was recorded, so the window keeps its current one.
  if ((flags & STATE_SIZE) && saved.width > 0 && saved.height > 0) {
    current.width = saved.width;
    current.height = saved.height;
  }
  // Position has no such test, since 0 and negative coordinates are valid places on a desktop.
  if (flags & STATE_POSITION) {
    current.x = saved.x;
    current.y = saved.y;
  }
  if (flags & STATE_MAXIMIZED) current.maximized = saved.maximized;
  if (flags & STATE_VISIBLE) current.visible = saved.visible;
  if (flags & STATE_DECORATIONS) current.decorated = saved.decorated;
  if (flags & STATE_FULLSCREEN) current.fullscreen = saved.fullscreen;
  return current;
}

}  // namespace hostkit::plugins
