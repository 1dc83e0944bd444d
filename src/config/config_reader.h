#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "src/config/app_config.h"

namespace kivo {

// Reads config.json's text: one strict JSON value, then the AppConfig record in its object
// or array form, then each LocalProjectConfig record. Whatever any layer refuses makes the
// whole text invalid; the error says why (for diagnostics only).
std::expected<AppConfig, std::string> parse_app_config(std::string_view text);

}  // namespace kivo
