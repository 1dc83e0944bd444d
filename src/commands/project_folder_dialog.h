#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/core/app_handle.h"
#include "framework/core/async_runtime.h"
#include "framework/core/dialogs.h"

namespace kivo {

// The folder dialog as the project commands see it: an error text, nothing (the user
// cancelled) or the chosen folder's local path.
using FolderDialogResult = std::expected<std::optional<std::string>, std::string>;

// What the dialog's reply channel delivers: the dialog plugin's answer, or the text of the
// receive failure.
using FolderReply = std::expected<std::optional<hostkit::FileLocation>, std::string>;

// The sending end of a one-shot reply channel. The first send reaches the receiver; a sender
// destroyed without sending delivers the receive failure "channel closed", so a dialog that
// never answers still ends its command.
class FolderReplySender {
 public:
  using Receiver = std::move_only_function<void(FolderReply)>;

  explicit FolderReplySender(Receiver receiver) : receiver_(std::move(receiver)) {}
  ~FolderReplySender();
  FolderReplySender(const FolderReplySender&) = delete;
  FolderReplySender& operator=(const FolderReplySender&) = delete;

  // False when the channel has already delivered.
  bool send(std::optional<hostkit::FileLocation> answer);

 private:
  void deliver(FolderReply reply);

  std::mutex mutex_;
  Receiver receiver_;
};

// The completion callback handed to the dialog plugin: logs that it fired, then sends the
// answer on the channel (a channel that has already delivered ignores it).
hostkit::FolderDialogCallback folder_picker_callback(std::shared_ptr<FolderReplySender> sender);

// The local path of a chosen location: a path as it is; a URL only with the scheme "file"
// and no host other than "localhost".
std::expected<std::string, std::string> local_folder_path(const hostkit::FileLocation& location);

// Turns the channel's delivery into the dialog's result, logging the outcome.
FolderDialogResult receive_folder_reply(FolderReply reply);

// Opens the native folder dialog with `title`, parented to window "main" when it exists; the
// task waits for the user's choice without holding a worker.
hostkit::Task<FolderDialogResult> project_folder_dialog(hostkit::AppHandle app, std::string title);

}  // namespace kivo
