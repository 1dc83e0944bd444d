#include "base/utf16.h"
#include "src/platform/path_text.h"

namespace kivo::platform {

// Paths are UTF-16 here; unpaired surrogates become U+FFFD.
std::string path_text(const std::filesystem::path& path) {
  return base::wide_to_utf8(path.native());
}

}  // namespace kivo::platform
