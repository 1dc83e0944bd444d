/*
 * Fills the buffer from getrandom, looping because one call may deliver fewer bytes than asked
 * for.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/random_bytes.h"

namespace base {

void fill_os_random(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      // A signal came before any byte did; ask again for the same rest.
      if (errno == EINTR) continue;
      fatal(std::string("operating system random source failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace base
