#include "base/utf16.h"
#include "src/platform/path_text.h"

namespace kivo::platform {

// Paths are bytes here; the round trip through UTF-16 replaces every invalid sequence.
std::string path_text(const std::filesystem::path& path) {
  return base::utf16_to_utf8(base::utf8_to_utf16(path.native()));
}

}  // namespace kivo::platform
