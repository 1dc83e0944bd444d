/*
 * Sets up the shell's state, either from defaults or with the values of another state. Locks are
 * not carried over: each value gets a new one.
 */
#include "src/state/config_state.h"

#include <utility>

namespace kivo {

ConfigState::ConfigState(bool debug_mode)
    : config(default_app_config()),
      current_page_origin(std::nullopt),
      current_page_url(std::nullopt),
      frontend_log(nullptr),
      config_exists(false),
      last_reachable(std::nullopt),
      debug(debug_mode) {}

// Each guard is a temporary that ends with its own initialiser, so no two locks are held together.
ConfigState::ConfigState(ConfigState&& other)
    : config(std::move(*other.config.write())),
      current_page_origin(std::move(*other.current_page_origin.write())),
      current_page_url(std::move(*other.current_page_url.write())),
      frontend_log(std::move(*other.frontend_log.lock())),
      config_exists(*other.config_exists.read()),
      last_reachable(*other.last_reachable.read()),
      debug(other.debug) {}

}  // namespace kivo
