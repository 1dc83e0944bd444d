/*
 * Upper-cases UTF-8 text one code point at a time, with ASCII handled directly and everything else
 * looked up in a mapping table by binary search.
 */
#include "base/upper_case.h"

#include <algorithm>

#include "base/unicode_tables.h"
#include "base/utf8.h"

namespace base {

std::string to_upper_full(std::string_view text) {
  const auto& table = unicode_tables::UPPER_MAPPINGS;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 0x20)
                                               : static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t cp = decode_utf8(text, pos);
    // The search needs the table sorted by ascending code. It stops at the first entry not below
    // cp, so the equality test that follows tells a real mapping from a mere neighbour.
    const auto it = std::lower_bound(table.begin(), table.end(), cp,
                                     [](const auto& entry, char32_t v) { return entry.code < v; });
    if (it != table.end() && it->code == cp) {
      for (std::size_t i = 0; i < it->count; ++i)
        append_utf8(out, it->upper[i]);
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

}  // namespace base
