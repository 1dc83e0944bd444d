#include "framework/runtime/gtk/gtk_dialogs.h"

#include <memory>
#include <thread>

#include "base/callback_firewall.h"
#include "framework/runtime/gtk/gtk_widget_ptr.h"

namespace hostkit::gtk {

namespace {

using base::native::GCharPtr;

struct FolderRequest {
  FolderDialogCallback callback;
  GObjectPtr<GtkFileChooserNative> dialog;
};

template <typename F>
bool firewall(std::string_view what, F&& callback) {
  return base::callback_firewall("gtk runtime", what, std::forward<F>(callback));
}

// The caller expects the answer away from the loop, like any other native dialog's. Nobody
// waits for the thread, so it reports its own failure.
void answer_on_own_thread(FolderDialogCallback callback, std::optional<FileLocation> choice) {
  if (!callback) return;
  std::thread([callback = std::move(callback), choice = std::move(choice)]() mutable noexcept {
    firewall("folder dialog answer", [&] { callback(std::move(choice)); });
  }).detach();
}

std::optional<FileLocation> chosen_folder(GtkFileChooser* chooser) {
  if (const GCharPtr path{gtk_file_chooser_get_filename(chooser)}) {
    return FilePathLocation{path.get()};
  }
  if (const GCharPtr uri{gtk_file_chooser_get_uri(chooser)}) return FileUrlLocation{uri.get()};
  return std::nullopt;
}

void on_folder_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  // A choice that cannot be read is answered as a cancelled dialog.
  std::optional<FileLocation> choice;
  firewall("folder dialog", [&] {
    if (response == GTK_RESPONSE_ACCEPT) choice = chosen_folder(GTK_FILE_CHOOSER(dialog));
  });
  firewall("folder dialog",
           [&] { answer_on_own_thread(std::move(request->callback), std::move(choice)); });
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
  auto request = std::make_unique<FolderRequest>();
  request->callback = std::move(callback);
  request->dialog = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  GtkFileChooserNative* dialog = request->dialog.get();
  if (options.directory) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.directory->c_str());
  }
  // The request, and with it the dialog, is freed by the response handler.
  g_signal_connect(dialog, "response", G_CALLBACK(on_folder_response), request.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

bool run_message_box(const MessageBoxOptions& options, GtkWindow* parent) {
  const WidgetPtr dialog =
      own_widget(gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(options.level),
                                        buttons_type(options.buttons), "%s", options.text.c_str()));
  gtk_window_set_title(GTK_WINDOW(dialog.get()), options.title.c_str());
  // Without an owner the box must still be found: keep it above and in the task bar.
  if (parent == nullptr) gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
  return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
}

}  // namespace hostkit::gtk
