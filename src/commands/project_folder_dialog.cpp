/*
 * Shows the system's folder dialog and turns its callback into a result that a coroutine can
 * await. project_folder_dialog suspends until a FolderReplySender passes on one reply, either from
 * the dialog's callback or, when that callback is dropped without being called, from the sender's
 * destructor. receive_folder_reply then separates failure, cancellation and choice, and logs which
 * one it was.
 */
#include "src/commands/project_folder_dialog.h"

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/stderr_line.h"
#include "base/utf16.h"
#include "framework/url/percent_encoding.h"
#include "framework/url/url.h"
#include "src/platform/local_path.h"

namespace kivo {

namespace {

void log_picker(std::string_view text) {
  base::write_stderr_line(fmt::format("[desktop-folder-picker] {}", text));
}

std::expected<std::string, std::string> path_from_file_url(const std::string& text) {
  auto url = hostkit::url::Url::parse(text);
  if (!url) return std::unexpected(fmt::format("{} is not a valid URL", text));
  // The parser already turns the host "localhost" of a file URL into an empty one.
  if (url->scheme() != "file" || !url->host().empty()) {
    return std::unexpected(fmt::format("{} is not a local file URL", text));
  }
  std::vector<std::string> segments;
  std::string_view path = url->path();
  if (path.starts_with('/')) path.remove_prefix(1);
  // The exit sits in the middle so that the text after the last slash is stored too:
  // "/work/my%20app" gives "work" and "my app", and "/" gives one empty segment.
  for (;;) {
    const std::size_t slash = path.find('/');
    // Decoding comes after the split, so an encoded slash stays inside its segment: "a%2Fb/c"
    // gives "a/b" and "c", not three parts.
    segments.push_back(hostkit::url::percent_decode(path.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return platform::path_from_url_segments(segments);
}

}  // namespace

// After a successful send receiver_ is already empty, so this does nothing; otherwise the waiting
// side gets an error instead of waiting on.
FolderReplySender::~FolderReplySender() {
  try {
    deliver(std::unexpected(std::string("channel closed")));
  } catch (...) {
    // Nothing may leave a destructor; the command then stays unanswered.
  }
}

bool FolderReplySender::send(std::optional<hostkit::FileLocation> answer) {
  std::unique_lock lock(mutex_);
  if (!receiver_) return false;
  // Taking the receiver out under the mutex lets one caller win, and later calls find it null. The
  // mutex is released before the call, so a receiver that comes back to this sender does not
  // deadlock.
  Receiver receiver = std::exchange(receiver_, nullptr);
  lock.unlock();
  receiver(std::move(answer));
  return true;
}

void FolderReplySender::deliver(FolderReply reply) {
  std::unique_lock lock(mutex_);
  if (!receiver_) return;
  Receiver receiver = std::exchange(receiver_, nullptr);
  lock.unlock();
  receiver(std::move(reply));
}

hostkit::FolderDialogCallback folder_picker_callback(std::shared_ptr<FolderReplySender> sender) {
  return [sender = std::move(sender)](std::optional<hostkit::FileLocation> answer) {
    log_picker(fmt::format("callback fired; has value = {}", answer.has_value()));
    sender->send(std::move(answer));
  };
}

std::expected<std::string, std::string> local_folder_path(const hostkit::FileLocation& location) {
  if (const auto* path = std::get_if<hostkit::FilePathLocation>(&location)) return path->path;
  // std::get throws if the location holds neither a path nor a URL, so a further kind of location
  // needs its own branch here.
  return path_from_file_url(std::get<hostkit::FileUrlLocation>(location).url);
}

FolderDialogResult receive_folder_reply(FolderReply reply) {
  if (!reply) {
    std::string error = fmt::format("Folder picker did not return a result: {}", reply.error());
    log_picker(error);
    return std::unexpected(std::move(error));
  }
  if (!*reply) {
    log_picker("dialog closed without selection");
    return std::nullopt;
  }
  auto path = local_folder_path(**reply);
  if (!path) {
    std::string error = fmt::format("Failed to resolve selected folder path: {}", path.error());
    log_picker(error);
    return std::unexpected(std::move(error));
  }
  // Only the log line gets the cleaned text. The path returned below keeps its original bytes, so
  // a name that is not valid UTF-8 still leads to the folder.
  log_picker(fmt::format("selected path: {}", base::utf16_to_utf8(base::utf8_to_utf16(*path))));
  return std::optional<std::string>(std::move(*path));
}

hostkit::Task<FolderDialogResult> project_folder_dialog(hostkit::AppHandle app, std::string title) {
  log_picker(fmt::format("opening dialog: {}", title));
  FolderReply reply = co_await app.async_runtime().wait_for<FolderReply>(
      [&](hostkit::Completion<FolderReply> done) {
        // The sender is moved into the callback, which becomes its only owner; keeping another
        // copy would delay the destructor's reply when the callback is dropped.
        auto sender = std::make_shared<FolderReplySender>(
            [done](FolderReply answer) { done(std::move(answer)); });
        hostkit::FolderDialogOptions options;
        options.title = std::move(title);
        // The parent is named only if that window exists; otherwise the option keeps its default.
        if (app.get_window("main")) options.parent_window = "main";
        app.pick_folder(std::move(options), folder_picker_callback(std::move(sender)));
      });
  co_return receive_folder_reply(std::move(reply));
}

}  // namespace kivo
