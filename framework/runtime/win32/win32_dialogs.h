#pragma once

#include <windows.h>

#include "framework/core/dialogs.h"

namespace hostkit::win32 {

// Shows the system's folder picker on a thread of its own and answers there; returns at once.
// `owner` may be null.
void show_folder_dialog(FolderDialogOptions options, HWND owner, FolderDialogCallback callback);

// Shows a message box without an owner window on the calling thread and waits for it; true for
// Yes or Ok.
bool run_message_box(const MessageBoxOptions& options);

}  // namespace hostkit::win32
