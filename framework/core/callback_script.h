#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace hostkit {

// The script that hands a value to a callback the page registered under `id` (command answers,
// channel messages and event deliveries): "window.__HOSTKIT_INTERNALS__.deliver([id,value])", which
// the page API hands to runCallback(id, value).
std::string callback_script(std::uint32_t id, const nlohmann::ordered_json& value);

// The value as JSON text that is safe inside a script (invalid UTF-8 replaced).
std::string json_for_script(const nlohmann::ordered_json& value);

}  // namespace hostkit
