/*
 * Normalises text to NFC in the three steps of to_nfc: full canonical decomposition, sorting of
 * combining marks by class, then recomposition in place. Each step relies on the one before it,
 * since compose judges whether a mark is blocked by comparing neighbouring classes, which works on
 * sorted marks. Hangul is handled by arithmetic and the rest by binary search in generated tables,
 * which must therefore stay sorted by code point and by pair.
 */
#include "framework/url/nfc.h"

#include <algorithm>
#include <iterator>

#include "framework/url/idna_tables.h"
#include "framework/url/unicode_properties.h"

namespace hostkit::url::unicode {
namespace {

// Hangul syllables are composed and decomposed arithmetically.
constexpr char32_t S_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
constexpr char32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28;
// N_COUNT is 21 * 28 = 588 syllables for one leading consonant, and S_COUNT is 19 * 588 = 11172 in
// total.
constexpr char32_t N_COUNT = V_COUNT * T_COUNT, S_COUNT = L_COUNT * N_COUNT;

void decompose(char32_t cp, std::u32string& out) {
  if (cp >= S_BASE && cp < S_BASE + S_COUNT) {
    const char32_t s = cp - S_BASE;
    out.push_back(L_BASE + s / N_COUNT);
    out.push_back(V_BASE + (s % N_COUNT) / T_COUNT);
    // A remainder of 0 means no trailing consonant. U+AC01 has s = 1 and becomes U+1100, U+1161,
    // U+11A8.
    if (s % T_COUNT != 0) out.push_back(T_BASE + s % T_COUNT);
    return;
  }
  const auto& table = tables::DECOMPOSITIONS;
  auto it = std::lower_bound(
      std::begin(table), std::end(table), cp,
      [](const tables::Decomposition& d, char32_t value) { return d.code_point < value; });
  if (it == std::end(table) || it->code_point != cp) {
    out.push_back(cp);
    return;
  }
  for (std::uint8_t i = 0; i < it->length; ++i) {
    // Recursive because a table entry may hold characters that decompose further.
    decompose(tables::DECOMPOSITION_POOL[it->offset + i], out);
  }
}

char32_t compose_pair(char32_t first, char32_t second) {
  if (first >= L_BASE && first < L_BASE + L_COUNT && second >= V_BASE &&
      second < V_BASE + V_COUNT) {
    return S_BASE + ((first - L_BASE) * V_COUNT + (second - V_BASE)) * T_COUNT;
  }
  // Accepts just a syllable without a trailing consonant. T_BASE itself stands for "none", hence
  // the strict comparison with it.
  if (first >= S_BASE && first < S_BASE + S_COUNT && (first - S_BASE) % T_COUNT == 0 &&
      second > T_BASE && second < T_BASE + T_COUNT) {
    return first + (second - T_BASE);
  }
  const auto& table = tables::COMPOSITIONS;
  auto it =
      std::lower_bound(std::begin(table), std::end(table), std::pair{first, second},
                       [](const tables::Composition& c, std::pair<char32_t, char32_t> v) {
                         return c.first < v.first || (c.first == v.first && c.second < v.second);
                       });
  if (it != std::end(table) && it->first == first && it->second == second) return it->composed;
  // Zero means no composite; compose tests for it.
  return 0;
}

void canonical_order(std::u32string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (combining_class(text[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && combining_class(text[end]) != 0)
      ++end;
    // Stable, because marks of equal class must keep their order. U+0301 (class 230) before U+0323
    // (class 220) are swapped.
    std::stable_sort(text.begin() + static_cast<std::ptrdiff_t>(i),
                     text.begin() + static_cast<std::ptrdiff_t>(end), [](char32_t a, char32_t b) {
                       return combining_class(a) < combining_class(b);
                     });
    i = end;
  }
}

// Writes at out while reading at i. out never passes i, so unread text isn't overwritten.
void compose(std::u32string& text) {
  if (text.empty()) return;
  std::size_t starter = std::u32string::npos;
  std::size_t out = 0;
  int last_class = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    const int cls = combining_class(cp);
    if (starter != std::u32string::npos &&
        (last_class < cls || (last_class == 0 && cls == 0 && out == starter + 1))) {
      if (char32_t composed = compose_pair(text[starter], cp); composed != 0) {
        // last_class stays unchanged, as the absorbed mark no longer stands in between. "e",
        // U+0323, U+0302 becomes U+1EB9 and then U+1EC7.
        text[starter] = composed;
        continue;
      }
    }
    if (cls == 0) {
      starter = out;
      last_class = 0;
    } else {
      last_class = cls;
    }
    text[out++] = cp;
  }
  text.resize(out);
}

}  // namespace

std::u32string to_nfc(std::u32string_view input) {
  std::u32string text;
  text.reserve(input.size());
  for (char32_t cp : input)
    decompose(cp, text);
  canonical_order(text);
  compose(text);
  return text;
}

}  // namespace hostkit::url::unicode
