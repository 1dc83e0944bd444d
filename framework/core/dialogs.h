#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace hostkit {

// A location a file dialog answers with: a local path or an address.
struct FilePathLocation {
  std::string path;
};
struct FileUrlLocation {
  std::string url;
};
using FileLocation = std::variant<FilePathLocation, FileUrlLocation>;

struct FolderDialogOptions {
  std::string title;
  // Label of the parent window; none means no parent.
  std::optional<std::string> parent_window;
  std::optional<std::string> directory;
};

// Called once, on a thread of the dialog's own, with the choice or nothing (cancelled).
using FolderDialogCallback = std::function<void(std::optional<FileLocation>)>;

// Called once with the user's answer (true for Yes / Ok), on whichever thread the box ended.
using MessageBoxCallback = std::move_only_function<void(bool)>;

enum class MessageLevel { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageBoxOptions {
  std::string title;
  std::string text;
  MessageLevel level = MessageLevel::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::optional<std::string> parent_window;
};

}  // namespace hostkit
