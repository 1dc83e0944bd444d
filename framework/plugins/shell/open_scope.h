#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hostkit::plugins {

// What a page may hand to the system through the shell plugin's `open` command.
inline constexpr std::string_view DEFAULT_OPEN_PATTERN =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

class OpenScope {
 public:
  // From the plugin's settings: {"open": true} takes the default pattern, {"open": "<regex>"}
  // a pattern of its own; false, a missing entry or no settings leave pages no target at all.
  static std::expected<OpenScope, std::string> from_config(const nlohmann::json& config);

  // Ok, or the text that refuses the target.
  std::expected<void, std::string> check(std::string_view target) const;

  const std::optional<std::string>& pattern() const { return pattern_; }

 private:
  std::optional<std::string> pattern_;
  std::shared_ptr<const std::regex> regex_;
};

}  // namespace hostkit::plugins
