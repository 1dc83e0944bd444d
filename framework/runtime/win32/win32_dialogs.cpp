/*
 * Shows the system's folder picker and message boxes. The picker gets a detached thread with a COM
 * apartment of its own, where the dialog is created, set up, shown and read; the callback then
 * runs on that same thread. A picker that fails gives the callback the same empty answer as a
 * cancelled one. The message box instead blocks its caller and reduces the pressed button to a
 * bool.
 */
#include "framework/runtime/win32/win32_dialogs.h"

#include <shobjidl.h>

#include <thread>

#include "base/native/com_ptr.h"
#include "base/stderr_line.h"
#include "framework/runtime/win32/com_apartment.h"

namespace hostkit::win32 {

using base::native::ComPtr;
using base::native::CoTaskString;
using base::native::to_wide;

namespace {

using base::native::ComPtr;
using base::native::CoTaskString;
using base::native::to_wide;

// A file system path is preferred. Shell items without one are asked for a URL instead, and an
// item that has neither gives nothing.
std::optional<FileLocation> location_of(IShellItem* item) {
  CoTaskString text;
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, text.put())) && text.get() != nullptr) {
    return FilePathLocation{text.utf8()};
  }
  if (SUCCEEDED(item->GetDisplayName(SIGDN_URL, text.put())) && text.get() != nullptr) {
    return FileUrlLocation{text.utf8()};
  }
  return std::nullopt;
}

// The folder the user chose, or nothing when the dialog was cancelled or failed.
std::optional<FileLocation> run_folder_dialog(const FolderDialogOptions& options, HWND owner) {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put())))) {
    base::write_stderr_line("the folder dialog could not be created");
    return std::nullopt;
  }
  // The dialog's default options are read first and extended, since SetOptions replaces the whole
  // set.
  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  dialog->SetOptions(flags | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST);
  if (!options.title.empty()) dialog->SetTitle(to_wide(options.title).c_str());
  if (options.directory) {
    ComPtr<IShellItem> folder;
    // A start folder that is missing or cannot be parsed is skipped, and the dialog opens where
    // the system chooses.
    if (SUCCEEDED(SHCreateItemFromParsingName(to_wide(*options.directory).c_str(), nullptr,
                                              IID_IShellItem,
                                              reinterpret_cast<void**>(folder.put())))) {
      dialog->SetFolder(folder.get());
    }
  }
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, or it could not be shown
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put())) || !chosen) return std::nullopt;
  return location_of(chosen.get());
}

// With no owner window, MB_TASKMODAL disables the calling thread's other top-level windows while
// the box is open.
UINT message_box_style(const MessageBoxOptions& options) {
  UINT style = MB_SETFOREGROUND | MB_TASKMODAL;
  switch (options.level) {
    case MessageLevel::Warning:
      style |= MB_ICONWARNING;
      break;
    case MessageLevel::Error:
      style |= MB_ICONERROR;
      break;
    case MessageLevel::Info:
      style |= MB_ICONINFORMATION;
      break;
  }
  switch (options.buttons) {
    case MessageButtons::OkCancel:
      style |= MB_OKCANCEL;
      break;
    case MessageButtons::YesNo:
      style |= MB_YESNO;
      break;
    case MessageButtons::Ok:
      style |= MB_OK;
      break;
  }
  return style;
}

}  // namespace

void show_folder_dialog(FolderDialogOptions options, HWND owner, FolderDialogCallback callback) {
  // The options and the callback move into the thread because the caller returns before the dialog
  // closes. An exception leaving this noexcept body would end the program, hence the catch-all.
  std::thread([options = std::move(options), owner, callback = std::move(callback)]() noexcept {
    try {
      std::optional<FileLocation> choice;
      {
        // The inner scope ends the apartment before the callback runs; the dialog's COM pointers
        // are locals of run_folder_dialog() and are released before that.
        ComApartment apartment;
        choice = run_folder_dialog(options, owner);
      }
      if (callback) callback(std::move(choice));
    } catch (...) {
      base::write_stderr_line("the folder dialog's answer failed");
    }
  }).detach();
}

bool run_message_box(const MessageBoxOptions& options) {
  const int answer = MessageBoxW(nullptr, to_wide(options.text).c_str(),
                                 to_wide(options.title).c_str(), message_box_style(options));
  // No, Cancel and a box that could not be shown (0) all give false. Esc in a box with just an OK
  // button counts as IDOK.
  return answer == IDYES || answer == IDOK;
}

}  // namespace hostkit::win32
