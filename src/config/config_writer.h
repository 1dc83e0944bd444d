#pragma once

#include <expected>
#include <string>

#include "src/config/app_config.h"

namespace kivo {

// The exact text of config.json: two-space indentation, keys in record order, "[]" for an
// empty project list and no line break after the closing brace. Fails only for a text field
// that is not valid UTF-8, which the reader would refuse at the next start.
std::expected<std::string, std::string> config_to_text(const AppConfig& config);

}  // namespace kivo
