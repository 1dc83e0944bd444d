/*
 * Formats the fatal error text that get() reports when no value of the type is stored.
 */
#include "framework/core/state_store.h"

#include <fmt/format.h>

namespace hostkit {

std::string StateStore::missing_state_text(const char* type_name) {
  return fmt::format(
      "state not managed for type `{}`; call manage() on the builder or the app handle first",
      type_name);
}

}  // namespace hostkit
