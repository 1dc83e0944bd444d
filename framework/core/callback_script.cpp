#include "framework/core/callback_script.h"

#include <fmt/format.h>

namespace hostkit {

std::string json_for_script(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string callback_script(std::uint32_t id, const nlohmann::ordered_json& value) {
  return fmt::format("window.__HOSTKIT_INTERNALS__.runCallback({}, {})", id,
                     json_for_script(value));
}

}  // namespace hostkit
