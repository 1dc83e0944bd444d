#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "framework/core/runtime.h"

namespace hostkit::plugins {

// The kinds of window state that are saved and restored, as bits.
enum StateFlags : std::uint32_t {
  STATE_SIZE = 1u << 0,
  STATE_POSITION = 1u << 1,
  STATE_MAXIMIZED = 1u << 2,
  STATE_VISIBLE = 1u << 3,
  STATE_DECORATIONS = 1u << 4,
  STATE_FULLSCREEN = 1u << 5,
  STATE_ALL = (1u << 6) - 1,
};

inline constexpr std::string_view DEFAULT_STATE_FILENAME = ".window-state.json";

// What is kept of one window. Size and position are those of the window in its normal
// (neither maximized nor minimized) form, so that a maximized window comes back to its old
// size once it is restored.
struct WindowState {
  unsigned width = 0;
  unsigned height = 0;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Saved states by window label.
using WindowStateMap = std::map<std::string, WindowState, std::less<>>;

// <base>/<identifier>/<filename>.
std::filesystem::path window_state_file_path(const std::filesystem::path& config_base,
                                             std::string_view identifier,
                                             std::string_view filename = DEFAULT_STATE_FILENAME);

// The file's JSON text: {"label": {"width":..,"height":..,"x":..,"y":..,"maximized":..,
// "visible":..,"decorated":..,"fullscreen":..}}. Parsing skips entries it cannot read.
std::string serialize_window_states(const WindowStateMap& states);
std::expected<WindowStateMap, std::string> parse_window_states(std::string_view text);

// A missing file is an empty map.
std::expected<WindowStateMap, std::string> load_window_states(const std::filesystem::path& file);
// Writes through a temporary file in the same folder, creating the folder when needed.
std::expected<void, std::string> save_window_states(const std::filesystem::path& file,
                                                    const WindowStateMap& states);

// Updates a saved state from a window's current geometry, for the kinds in `flags`. While the
// window is maximized, full screen or minimized its normal size and position are kept.
WindowState update_window_state(WindowState saved, const WindowGeometry& current,
                                std::uint32_t flags);
// The geometry to apply on restore: the saved kinds in `flags` over the current geometry.
WindowGeometry restored_geometry(const WindowState& saved, WindowGeometry current,
                                 std::uint32_t flags);

}  // namespace hostkit::plugins
