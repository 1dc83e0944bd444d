#include <stdlib.h>

#include <memory>

#include "base/utf16.h"
#include "src/platform/canonical_path.h"

namespace kivo::platform {

std::optional<std::string> canonical_path(std::string_view path) {
  const std::string input(path);
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(input.c_str(), nullptr),
                                                          &::free);
  if (!resolved) return std::nullopt;
  // Round-tripping through UTF-16 replaces every invalid sequence with U+FFFD.
  return base::utf16_to_utf8(base::utf8_to_utf16(resolved.get()));
}

}  // namespace kivo::platform
