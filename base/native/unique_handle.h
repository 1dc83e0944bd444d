#pragma once

#include <windows.h>

#include "base/native/unique_native.h"

namespace base::native {

// Owns a kernel handle (file, pipe, process, thread) and closes it once. The failure value of
// the functions that open files, INVALID_HANDLE_VALUE, is taken as holding nothing.
class UniqueHandle : public UniqueNative<HANDLE, &::CloseHandle> {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle)
      : UniqueNative(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
};

}  // namespace base::native
