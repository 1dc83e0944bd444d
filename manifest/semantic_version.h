#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/core/generated_context.h"

namespace kivo::manifest {

// Parses a semantic version ("0.1.0", "1.2.3-rc.1+build.5"); the error names what is wrong.
std::expected<hostkit::SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace kivo::manifest
