/*
 * Reports a fatal error by throwing, so control never returns to the caller.
 */
#include "base/fatal.h"

namespace base {

void fatal(std::string message) {
  throw FatalError(message);
}

}  // namespace base
