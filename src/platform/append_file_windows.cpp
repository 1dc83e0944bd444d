/*
 * Appends to files through a Win32 handle, which the object owns from a successful open until its
 * destructor closes it.
 */
#include <windows.h>

#include "src/platform/append_file.h"

namespace kivo::platform {

namespace {

class WindowsAppendFile final : public AppendFile {
 public:
  explicit WindowsAppendFile(HANDLE handle) : handle_(handle) {}
  ~WindowsAppendFile() override { ::CloseHandle(handle_); }
  // A copy would close the same handle a second time.
  WindowsAppendFile(const WindowsAppendFile&) = delete;
  WindowsAppendFile& operator=(const WindowsAppendFile&) = delete;

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      // WriteFile takes a 32-bit length, so a larger size is split before the cast could cut it: 3
      // GiB goes out as three chunks of 1 GiB.
      const DWORD chunk = static_cast<DWORD>(bytes.size() > 0x40000000 ? 0x40000000 : bytes.size());
      if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return false;
      bytes.remove_prefix(written);
    }
    return true;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<AppendFile> AppendFile::open(const std::filesystem::path& path) {
  // Append-only access makes every write land at the current end of the file.
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with this value, not with null.
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsAppendFile>(handle);
}

}  // namespace kivo::platform
