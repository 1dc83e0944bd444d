/*
 * Appends to files through a POSIX descriptor, which the object owns from a successful open until
 * its destructor closes it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "src/platform/append_file.h"

namespace kivo::platform {

namespace {

class PosixAppendFile final : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { ::close(fd_); }
  PosixAppendFile(const PosixAppendFile&) = delete;
  PosixAppendFile& operator=(const PosixAppendFile&) = delete;

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        // A signal that interrupts the call before any byte is written is no failure; the same
        // bytes are tried again.
        if (errno == EINTR) continue;
        return false;
      }
      // The system may take fewer bytes than offered: after 4 of 10, the next round offers the
      // remaining 6.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixAppendFile>(fd);
}

}  // namespace kivo::platform
