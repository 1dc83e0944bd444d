#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kivo::e2e {

// A top-level window of the program on the test's display, found by its title.
struct ShownWindow {
  unsigned long id = 0;
  int width = 0;
  int height = 0;
};
std::optional<ShownWindow> find_shown_window(const std::string& title);

// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
void request_close(const ShownWindow& window);

// Saves a PNG of the window's contents; false when nothing could be read.
bool save_screenshot(const ShownWindow& window, const std::filesystem::path& file);

}  // namespace kivo::e2e
