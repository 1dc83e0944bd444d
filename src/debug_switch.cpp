/*
 * Decides debug mode from the arguments first and the environment second; an argument without
 * valid text is skipped, not compared.
 */
#include "src/debug_switch.h"

#include "src/state/shell_constants.h"

namespace kivo {

bool decide_debug_mode(std::span<const ArgumentText> arguments,
                       const std::function<std::optional<std::string>()>& read_environment) {
  for (const ArgumentText& argument : arguments) {
    if (argument && *argument == DEBUG_SWITCH) return true;
  }
  return read_environment().has_value();
}

}  // namespace kivo
