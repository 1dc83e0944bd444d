#include "base/stderr_line.h"

#include <cstdio>
#include <mutex>

namespace base {

void write_stderr_line(std::string_view line) noexcept {
  // One lock keeps lines from different threads whole.
  static std::mutex lock;
  try {
    const std::lock_guard guard(lock);
    if (!line.empty()) std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  } catch (...) {
    // Standard error itself failed: there is nowhere left to tell.
  }
}

}  // namespace base
