/*
 * Looks up Unicode properties by binary search in range tables, which must be sorted by first code
 * point and must not overlap. A code point outside the ranges reads as value 0, or as disallowed
 * in the IDNA lookup.
 */
#include "framework/url/unicode_properties.h"

#include <algorithm>
#include <iterator>

#include "framework/url/idna_tables.h"

namespace hostkit::url::unicode {
namespace {

// The search finds the first range that starts after `cp`, so only the one before it can contain
// `cp`. With ranges 10-20 and 30-40, 25 steps back to 10-20 and fails the test against `last`.
template <typename Range, std::size_t N>
const Range* find_range(const Range (&ranges)[N], char32_t cp) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                             [](char32_t value, const Range& r) { return value < r.first; });
  if (it == std::begin(ranges)) return nullptr;
  --it;
  return cp <= it->last ? &*it : nullptr;
}

template <std::size_t N>
std::uint8_t range_value(const tables::ValueRange (&ranges)[N], char32_t cp) {
  const tables::ValueRange* r = find_range(ranges, cp);
  return r ? r->value : 0;
}

}  // namespace

IdnaMapping idna_mapping(char32_t cp) {
  const tables::IdnaRange* r = find_range(tables::IDNA_RANGES, cp);
  if (r == nullptr) return {IdnaStatus::disallowed, nullptr, 0};
  // The cast is unchecked, so the table's status numbers must follow the order of IdnaStatus.
  return {static_cast<IdnaStatus>(r->status), tables::IDNA_MAPPING_POOL + r->mapping_offset,
          r->mapping_length};
}

std::uint8_t combining_class(char32_t cp) {
  return range_value(tables::COMBINING_CLASSES, cp);
}

bool is_mark(char32_t cp) {
  return range_value(tables::MARKS, cp) != 0;
}

BidiClass bidi_class(char32_t cp) {
  return static_cast<BidiClass>(range_value(tables::BIDI_CLASSES, cp));
}

JoiningType joining_type(char32_t cp) {
  return static_cast<JoiningType>(range_value(tables::JOINING_TYPES, cp));
}

bool is_id_start(char32_t cp) {
  return range_value(tables::ID_START, cp) != 0;
}

bool is_id_continue(char32_t cp) {
  return range_value(tables::ID_CONTINUE, cp) != 0;
}

}  // namespace hostkit::url::unicode
