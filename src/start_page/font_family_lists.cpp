/*
 * Finds the font-family values in a page's style elements, and either collects the families they
 * name or rewrites the lists without the families that are absent. Both public functions share one
 * path: for_each_font_family_value locates each value, read_list splits it at commas, and
 * read_entry interprets each part. A value that can't be read with certainty is left alone as a
 * whole. Offsets found in a lower-case copy are used on the original page, which works because
 * folding keeps the length.
 */
#include "src/start_page/font_family_lists.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace kivo::start_page {

namespace {

constexpr std::string_view PROPERTY = "font-family";
constexpr std::string_view CSS_SPACE = " \t\n\r\f";
// Written in lower case, as the words are folded before the comparison; the same holds for the
// keywords below.
constexpr std::array<std::string_view, 13> GENERIC_FAMILIES = {
    "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
    "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",    "fangsong"};
constexpr std::array<std::string_view, 5> CSS_WIDE_KEYWORDS = {"inherit", "initial", "unset",
                                                               "revert", "revert-layer"};

// One entry of a list: its text as written and the family it names.
struct Entry {
  // Points into the page text, so an entry must not outlive it.
  std::string_view text;
  std::string name;
  // Set only for unquoted names: a quoted "serif" is an ordinary family with that name.
  bool generic = false;
};

bool is_space(char c) {
  return CSS_SPACE.find(c) != std::string_view::npos;
}

// Changes ASCII letters only and leaves other bytes as they are, so UTF-8 text keeps its length
// and offsets.
char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), fold);
  return out;
}

// Bytes outside ASCII don't qualify, so an unquoted name containing them makes its whole list
// unreadable.
bool is_identifier_char(char c) {
  const char lower = fold(c);
  return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The result is a view into `text`, not a copy; keep_present_font_families computes an offset from
// its address.
std::string_view trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(CSS_SPACE);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(CSS_SPACE) + 1 - begin);
}

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A quoted name, or identifiers separated by white space (one name, the spaces collapsed).
std::optional<Entry> read_entry(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  const char quote = text.front();
  if (quote == '"' || quote == '\'') {
    // A name needs at least one character between its quotes, so a lone quote and an empty pair
    // are both refused.
    if (text.size() < 3 || text.back() != quote) return std::nullopt;
    const std::string_view inner = text.substr(1, text.size() - 2);
    // Refuses two strings side by side, such as "A" "B", which also begin and end with a quote.
    if (inner.find(quote) != std::string_view::npos) return std::nullopt;
    return Entry{text, std::string(inner), false};
  }
  std::string name;
  bool after_space = false;
  for (char c : text) {
    if (is_space(c)) {
      after_space = true;
      continue;
    }
    if (!is_identifier_char(c)) return std::nullopt;
    // The text is trimmed, so no space can lead the name. Open, three spaces and Sans give the
    // name Open Sans, while `text` keeps the original spacing.
    if (after_space) name += ' ';
    after_space = false;
    name += c;
  }
  const std::string word = folded(name);
  // These keywords stand for a whole value, not a family, so a list containing one is refused.
  if (is_one_of(CSS_WIDE_KEYWORDS, word)) return std::nullopt;
  return Entry{text, std::move(name), is_one_of(GENERIC_FAMILIES, word)};
}

// The entries of a declaration's value; nothing for a value this reader does not take apart
// safely.
std::optional<std::vector<Entry>> read_list(std::string_view value) {
  // Escapes, !important, functions such as var() and comments would need a real CSS parser, so one
  // of them rejects the value, even inside quotes.
  if (value.find_first_of("\\!(") != std::string_view::npos ||
      value.find("/*") != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<Entry> entries;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    // A comma is assumed after the last character so that the final entry is read too. For "Arial,
    // serif" without the quotes, position 5 ends Arial and position 12 ends serif. A trailing
    // comma leaves an empty entry, which rejects the list.
    const char c = i < value.size() ? value[i] : ',';
    if (quote != 0) {
      if (c == quote) quote = 0;
      if (i < value.size()) continue;
      // The value ended inside an open quote.
      return std::nullopt;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      auto entry = read_entry(value.substr(start, i - start));
      if (!entry) return std::nullopt;
      entries.push_back(std::move(*entry));
      start = i + 1;
    }
  }
  return entries;
}

// Where the value of a declaration starting at `from` ends: its ";" or "}" outside quotes.
std::size_t value_end(std::string_view page, std::size_t from, std::size_t limit) {
  char quote = 0;
  for (std::size_t i = from; i < limit; ++i) {
    const char c = page[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' || c == '}') {
      return i;
    }
  }
  return limit;
}

// Calls `visit(begin, end)` with the range of every `font-family` value in the page's style
// elements. The property is matched without regard to case, and not as the tail of another
// name such as a custom property.
template <typename Visit>
void for_each_font_family_value(std::string_view page, Visit&& visit) {
  const std::string lower = folded(page);
  std::size_t at = 0;
  while ((at = lower.find("<style", at)) != std::string::npos) {
    const std::size_t body = lower.find('>', at);
    if (body == std::string::npos) return;
    const std::size_t close = lower.find("</style", body);
    // An unclosed style element extends to the end of the page.
    const std::size_t end = close == std::string::npos ? lower.size() : close;
    std::size_t from = body + 1;
    std::size_t found = 0;
    while ((found = lower.find(PROPERTY, from)) != std::string::npos && found < end) {
      // Moves past the name before any check, so each `continue` below makes progress.
      from = found + PROPERTY.size();
      const char before = lower[found - 1];
      // In --font-family the character before the match is a hyphen, so that custom property is
      // skipped.
      if (!is_space(before) && before != '{' && before != ';') continue;
      std::size_t colon = from;
      while (colon < end && is_space(lower[colon]))
        ++colon;
      if (colon >= end || lower[colon] != ':') continue;
      const std::size_t stop = value_end(page, colon + 1, end);
      visit(colon + 1, stop);
      // Resumes after the value, so a font-family text inside it is not taken for another
      // declaration.
      from = stop;
    }
    at = end;
  }
}

}  // namespace

// Names come back once each, in the order they first appear. The comparison respects case, so
// Arial and arial count as two.
std::vector<std::string> named_font_families(std::string_view page) {
  std::vector<std::string> names;
  for_each_font_family_value(page, [&](std::size_t begin, std::size_t end) {
    const auto entries = read_list(page.substr(begin, end - begin));
    if (!entries) return;
    for (const Entry& entry : *entries) {
      if (!entry.generic && std::find(names.begin(), names.end(), entry.name) == names.end()) {
        names.push_back(entry.name);
      }
    }
  });
  return names;
}

std::string keep_present_font_families(std::string_view page, const FamilyCheck& present) {
  std::string out;
  // Everything before this offset has already been handled, either copied to `out` or replaced.
  std::size_t copied = 0;
  for_each_font_family_value(page, [&](std::size_t begin, std::size_t end) {
    const std::string_view value = page.substr(begin, end - begin);
    const auto entries = read_list(value);
    if (!entries) return;
    std::string kept;
    std::size_t kept_count = 0;
    for (const Entry& entry : *entries) {
      // Generic families are kept without asking `present`.
      if (!entry.generic && !present(entry.name)) continue;
      if (kept_count++ > 0) kept += ", ";
      kept += entry.text;
    }
    // If no entry is left, the list stays as written instead of becoming empty; if all are kept,
    // there is nothing to change and the original spacing survives.
    if (kept_count == 0 || kept_count == entries->size()) return;
    const std::string_view written = trimmed(value);
    // Only the trimmed part is replaced, so white space around the list stays. With B absent, the
    // value A, B, serif becomes A, serif.
    const std::size_t written_begin =
        begin + static_cast<std::size_t>(written.data() - value.data());
    out.append(page.substr(copied, written_begin - copied));
    out += kept;
    copied = written_begin + written.size();
  });
  // Copies the rest after the last replacement, which is the entire page if nothing changed.
  out.append(page.substr(copied));
  return out;
}

}  // namespace kivo::start_page
