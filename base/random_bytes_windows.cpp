// windows.h first: bcrypt.h relies on its types.
#include <windows.h>

#include <bcrypt.h>

#include <fmt/format.h>

#include <limits>

#include "base/fatal.h"
#include "base/random_bytes.h"

namespace base {

void fill_os_random(std::span<std::byte> out) {
  // The length parameter has 32 bits: without this check, a request of 4 GiB + 1 bytes would be
  // cut to 1 and the rest left unfilled.
  if (out.size() > std::numeric_limits<ULONG>::max()) fatal("random request too large");
  const LONG status =
      BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Failure codes have the top bit set, which makes them negative as a LONG.
  if (status < 0) {
    fatal(fmt::format("operating system random source failed: NTSTATUS 0x{:08x}",
                      static_cast<unsigned long>(status)));
  }
}

}  // namespace base
