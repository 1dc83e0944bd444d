#include "base/white_space.h"

#include <algorithm>

#include "base/unicode_tables.h"
#include "base/utf8.h"

namespace base {

namespace {

// Length of the UTF-8 sequence that ends at `end` (exclusive), found by walking back over
// continuation bytes; a malformed tail counts as one byte.
std::size_t last_sequence_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  const std::size_t floor = end >= 4 ? end - 4 : 0;
  while (start > floor && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  return start;
}

}  // namespace

bool is_white_space(char32_t cp) {
  const auto& table = unicode_tables::WHITE_SPACE;
  const auto it = std::upper_bound(table.begin(), table.end(), cp,
                                   [](char32_t v, const auto& range) { return v < range.first; });
  return it != table.begin() && cp <= std::prev(it)->last;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_utf8(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = last_sequence_start(text, end);
    if (start < begin) start = begin;
    std::size_t next = start;
    const char32_t cp = decode_utf8(text, next);
    // Only a well-formed sequence that spans exactly to `end` can be white space.
    if (next != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace base
