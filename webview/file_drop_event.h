#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

namespace webview {

// Cursor position in client pixels of the window that reported the drag.
struct DropPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A drag carrying files entered the window; paths in the drag's order, as the system gave them.
struct FileDropEnter {
  std::vector<std::filesystem::path> paths;
  DropPosition position;
};

// That drag moved over the window.
struct FileDropOver {
  DropPosition position;
};

// That drag was dropped on the window.
struct FileDropDrop {
  std::vector<std::filesystem::path> paths;
  DropPosition position;
};

// That drag left the window or was cancelled.
struct FileDropLeave {};

using FileDropEvent = std::variant<FileDropEnter, FileDropOver, FileDropDrop, FileDropLeave>;

}  // namespace webview
