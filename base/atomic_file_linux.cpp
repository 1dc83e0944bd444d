/*
 * Replaces a file on Linux in four steps: write a new sibling, flush it, rename it over the
 * target, flush the directory. The order carries the guarantee: a rename before the flush could
 * leave a truncated file under the real name after a crash. The sibling shares the target's
 * directory because rename cannot cross file systems. Errors travel back as the errno of the first
 * step that failed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/uuid.h"

namespace base {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the outcome; a failed close can mean lost data.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  // -1 after a failed open and after close(), which keeps the destructor from closing a number
  // that may by then belong to another file.
  int fd_;
};

// Call it straight after the failing call, since any later one may overwrite errno.
std::error_code last_error() {
  return {errno, std::generic_category()};
}

// One write may take only part of the bytes: if 4 of 10 are taken, the next round offers the other
// 6. EINTR means nothing was taken, so the same bytes are offered again.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::expected<void, std::error_code> write_temp_file(const std::filesystem::path& temp,
                                                     const std::filesystem::path& target,
                                                     std::string_view bytes) {
  // O_EXCL makes an existing name an error instead of writing into that file. The umask narrows
  // 0666 for a new target.
  FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(last_error());
  // A replaced file keeps the permissions its owner gave it.
  struct stat existing {};
  // The mask drops the file type bits: 0100644 becomes 0644. When there is no target yet, the mode
  // from open stands.
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    (void)::fchmod(file.get(), existing.st_mode & 07777);
  }
  if (!write_all(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close()) {
    // The error is read before the destructor of `file` runs, whose close could change errno.
    return std::unexpected(last_error());
  }
  return {};
}

// The rename lives in the directory, which needs its own flush to survive a power cut. The outcome
// is ignored because the new content is already in place.
void sync_directory(const std::filesystem::path& dir) {
  FileDescriptor handle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.get() >= 0) (void)::fsync(handle.get());
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& link,
                                                           std::string_view bytes) {
  const std::filesystem::path target = resolve_symlinks(link);
  const std::filesystem::path dir = target.parent_path();
  // fmt rather than chained string additions: GCC 12 reports a false overlap in those at -O3.
  const std::filesystem::path temp =
      dir / fmt::format(".{}.{}.tmp", target.filename().string(), new_uuid_v4());
  auto written = write_temp_file(temp, target, bytes);
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) {
    // Taken before the unlink below can replace errno.
    written = std::unexpected(last_error());
  }
  if (!written) {
    (void)::unlink(temp.c_str());
    return written;
  }
  sync_directory(dir);
  return {};
}

}  // namespace base
