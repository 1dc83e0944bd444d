#include "base/utf8_check.h"

#include <cstddef>

#include "base/utf8.h"

namespace base {

bool is_valid_utf8(std::string_view text) {
  static constexpr std::string_view ENCODED_REPLACEMENT = "\xEF\xBF\xBD";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // The decoder answers U+FFFD for a malformed sequence; only a literally encoded U+FFFD
    // is valid text.
    if (decode_utf8(text, pos) == REPLACEMENT_CHARACTER &&
        text.substr(start, pos - start) != ENCODED_REPLACEMENT) {
      return false;
    }
  }
  return true;
}

}  // namespace base
