#include "framework/runtime/gtk/gtk_dialogs.h"

#include <memory>
#include <thread>

namespace hostkit::gtk {

namespace {

struct FolderRequest {
  FolderDialogCallback callback;
  GtkFileChooserNative* dialog = nullptr;
};

// The caller expects the answer away from the loop, like any other native dialog's.
void answer_on_own_thread(FolderDialogCallback callback, std::optional<FileLocation> choice) {
  if (!callback) return;
  std::thread([callback = std::move(callback), choice = std::move(choice)]() mutable {
    try {
      callback(std::move(choice));
    } catch (...) {
    }
  }).detach();
}

void on_folder_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  std::optional<FileLocation> choice;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      choice = FilePathLocation{path};
      g_free(path);
    } else if (gchar* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog))) {
      choice = FileUrlLocation{uri};
      g_free(uri);
    }
  }
  g_object_unref(request->dialog);
  answer_on_own_thread(std::move(request->callback), std::move(choice));
}

GtkMessageType message_type(MessageLevel level) {
  switch (level) {
    case MessageLevel::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageLevel::Error:
      return GTK_MESSAGE_ERROR;
    case MessageLevel::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel:
      return GTK_BUTTONS_OK_CANCEL;
    case MessageButtons::YesNo:
      return GTK_BUTTONS_YES_NO;
    case MessageButtons::Ok:
      break;
  }
  return GTK_BUTTONS_OK;
}

}  // namespace

void show_folder_dialog(FolderDialogOptions options, GtkWindow* parent,
                        FolderDialogCallback callback) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  if (options.directory) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.directory->c_str());
  }
  auto request = std::make_unique<FolderRequest>(FolderRequest{std::move(callback), dialog});
  g_signal_connect(dialog, "response", G_CALLBACK(on_folder_response), request.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

bool run_message_box(const MessageBoxOptions& options, GtkWindow* parent) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(options.level),
                             buttons_type(options.buttons), "%s", options.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // Without an owner the box must still be found: keep it above and in the task bar.
  if (parent == nullptr) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
}

}  // namespace hostkit::gtk
