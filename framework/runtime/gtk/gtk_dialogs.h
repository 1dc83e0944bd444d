#pragma once

#include <gtk/gtk.h>

#include "framework/core/dialogs.h"

namespace hostkit::gtk {

// Shows a folder chooser without blocking the loop; the callback runs once, on a thread of its
// own, with the chosen folder or nothing. Call on the GTK main thread.
void show_folder_dialog(FolderDialogOptions options, GtkWindow* parent,
                        FolderDialogCallback callback);

// Shows a message box and waits in a nested loop until it is closed; true for Yes / Ok. Call
// on the GTK main thread.
bool run_message_box(const MessageBoxOptions& options, GtkWindow* parent);

// Shows a message box and returns at once; `answer` runs on the GTK main thread when the box
// is closed. No loop is nested, so any number of boxes may be open while the windows go on.
// Call on the GTK main thread.
void open_message_box(const MessageBoxOptions& options, GtkWindow* parent,
                      MessageBoxCallback answer);

}  // namespace hostkit::gtk
