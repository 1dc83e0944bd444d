/*
 * Replaces a file on Windows by writing a new sibling, flushing and closing it, and then moving it
 * over the target. A failure at any step is kept as the result, and the sibling is deleted
 * afterwards.
 */
#include <windows.h>

#include <string>
#include <utility>

#include "base/atomic_file.h"
#include "base/uuid.h"

namespace base {

namespace {

// Uses INVALID_HANDLE_VALUE as the empty state because CreateFileW reports failure with it, not
// with null. close() stores it before the outcome is known, so the destructor does not close a
// second time.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large content goes in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::expected<void, std::error_code> write_temp_file(const std::filesystem::path& temp,
                                                     std::string_view bytes) {
  // Share mode 0 keeps others from opening the file while it is incomplete; CREATE_NEW fails if
  // the name exists.
  FileHandle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(last_error());
  // The close must come before the move: a handle opened without delete sharing would block the
  // rename.
  if (!write_all(file.get(), bytes) || !::FlushFileBuffers(file.get()) || !file.close()) {
    return std::unexpected(last_error());
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& link,
                                                           std::string_view bytes) {
  const std::filesystem::path target = resolve_symlinks(link);
  const std::filesystem::path temp =
      target.parent_path() / (L"." + target.filename().wstring() + L"." +
                              std::filesystem::path(new_uuid_v4()).wstring() + L".tmp");
  auto written = write_temp_file(temp, bytes);
  // Write-through makes the call wait until the move has reached the disk.
  if (written && !::MoveFileExW(temp.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = std::unexpected(last_error());
  }
  // The error is already stored in `written`, so a failing delete cannot hide it.
  if (!written) (void)::DeleteFileW(temp.c_str());
  return written;
}

}  // namespace base
