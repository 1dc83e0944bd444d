/*
 * Splits a version text from its outer end inwards: build metadata after the first "+", then the
 * pre-release after the first "-", then three numbers between dots. Each step cuts its part off,
 * so the next one searches only what is left. The first part that fails ends the parse with its
 * own message.
 */
#include "manifest/semantic_version.h"

#include <charconv>

namespace kivo::manifest {

namespace {

// A numeric identifier of a version: digits only, no leading zero unless it is "0".
std::expected<std::uint64_t, std::string> parse_version_number(std::string_view text,
                                                               std::string_view part) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || next != end) {
    return std::unexpected("invalid " + std::string(part) + " version number");
  }
  if (text.size() > 1 && text.front() == '0') {
    return std::unexpected(std::string(part) + " version number has a leading zero");
  }
  return value;
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers of a pre-release or build part, none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view identifier =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches leading, doubled and trailing dots. For "rc." the last search starts at the end of
    // the text and yields an empty identifier.
    if (identifier.empty()) return false;
    for (const char c : identifier) {
      if (!is_identifier_char(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<hostkit::SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  hostkit::SemanticVersion version;
  std::string_view core = text;
  // The "+" must be handled before the "-", because build metadata may itself contain hyphens:
  // "1.0.0+a-b" has no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata)) {
      return std::unexpected(std::string("invalid build metadata"));
    }
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) {
      return std::unexpected(std::string("invalid pre-release"));
    }
    core = core.substr(0, dash);
  }
  const auto first = core.find('.');
  // Without a first dot the search is not repeated, so "1" and "1.2" both end in the same error
  // below.
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) {
    return std::unexpected(std::string("expected major.minor.patch"));
  }
  auto major = parse_version_number(core.substr(0, first), "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_version_number(core.substr(first + 1, second - first - 1), "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_version_number(core.substr(second + 1), "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace kivo::manifest
