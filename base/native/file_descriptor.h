#pragma once

#include <unistd.h>

#include "base/native/unique_native.h"

namespace base::native {

inline void close_descriptor(int fd) {
  ::close(fd);
}

// Owns one POSIX file descriptor and closes it once.
using FileDescriptor = UniqueNative<int, &close_descriptor, -1>;

}  // namespace base::native
