/*
 * Resolves a path by opening it and asking the system for the final name of the open handle; the
 * handle is released on every return.
 */
#include <windows.h>

#include <vector>

#include "base/native/unique_handle.h"
#include "base/utf16.h"
#include "src/platform/canonical_path.h"

namespace kivo::platform {

using base::native::UniqueHandle;

std::optional<std::string> canonical_path(std::string_view path) {
  // Backup semantics let CreateFileW open folders as well as files.
  const UniqueHandle handle(::CreateFileW(
      base::utf8_to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    // A name that fits is counted without its terminator, one that does not fit with it: 300
    // characters report 301 against the first 260, and the second round succeeds.
    if (length < buffer.size()) return base::wide_to_utf8(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

}  // namespace kivo::platform
