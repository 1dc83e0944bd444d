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

// Shows the box on a thread of its own, which runs the box's loop; returns at once. `answer`
// runs on that thread when the box is closed. Nobody waits for the thread: a box still open
// when the program ends goes with it.
void open_message_box_on_own_thread(MessageBoxOptions options, MessageBoxCallback answer);

}  // namespace hostkit::win32
