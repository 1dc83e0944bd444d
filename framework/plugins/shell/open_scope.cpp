/*
 * Decides which targets pages may open. The settings are turned once into a compiled pattern, and
 * each target is then searched with it; without a pattern every target is refused.
 */
#include "framework/plugins/shell/open_scope.h"

#include <fmt/format.h>

namespace hostkit::plugins {

std::expected<OpenScope, std::string> OpenScope::from_config(const nlohmann::json& config) {
  OpenScope scope;
  if (!config.is_object()) return scope;
  const auto open = config.find("open");
  if (open == config.end() || open->is_null()) return scope;
  if (open->is_boolean()) {
    // With false, both members stay empty, the same as having no entry.
    if (open->get<bool>()) scope.pattern_ = std::string(DEFAULT_OPEN_PATTERN);
  } else if (open->is_string()) {
    scope.pattern_ = open->get<std::string>();
  } else {
    return std::unexpected(std::string("shell plugin: \"open\" must be a boolean or a pattern"));
  }
  if (scope.pattern_) {
    try {
      // Compiling here makes a bad pattern fail when the settings are read, not at the first
      // target. Copies of the scope share the one compiled regex.
      scope.regex_ = std::make_shared<const std::regex>(*scope.pattern_, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
      return std::unexpected(fmt::format("shell plugin: invalid \"open\" pattern {}: {}",
                                         *scope.pattern_, error.what()));
    }
  }
  return scope;
}

std::expected<void, std::string> OpenScope::check(std::string_view target) const {
  if (!regex_) return std::unexpected(std::string("opening targets from pages is not enabled"));
  // A match anywhere in the target is enough, so a pattern that must cover the start or end needs
  // its own anchors. With the default pattern "tel:12" passes, but "tel:1" fails because ".+"
  // needs one more character.
  if (!std::regex_search(target.begin(), target.end(), *regex_)) {
    return std::unexpected(fmt::format(
        "Scoped command argument at position 0 was found, but failed regex validation {}",
        *pattern_));
  }
  return {};
}

}  // namespace hostkit::plugins
