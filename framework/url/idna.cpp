/*
 * Turns a UTF-8 domain into its lower-case ASCII form, or into nothing when the domain breaks an
 * IDNA rule. domain_to_ascii has a short path for plain ASCII names; other names are mapped code
 * point by code point, normalised to NFC, split at dots, decoded where a label is already
 * Punycode, validated and written out again. The order matters: mapping can produce dots and ASCII
 * letters, so splitting and the test for the "xn--" prefix have to come after it. The bidi check
 * waits until the labels are decoded, because one right-to-left label changes the rules for its
 * neighbours.
 */
#include "framework/url/idna.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"
#include "framework/url/nfc.h"
#include "framework/url/punycode.h"
#include "framework/url/unicode_properties.h"

namespace hostkit::url {
namespace {

using unicode::BidiClass;
using unicode::IdnaStatus;
using unicode::JoiningType;

constexpr char32_t ZWNJ = 0x200C;
constexpr char32_t ZWJ = 0x200D;
// A canonical combining class, not a code point like the two constants above: Unicode gives class
// 9 to viramas.
constexpr std::uint8_t VIRAMA = 9;

bool is_ascii(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
         (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

// True when the domain has a non-ASCII byte or a label that starts with "xn--" in any case.
bool needs_processing(std::string_view domain) {
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto b = static_cast<unsigned char>(domain[i]);
    if (b >= 0x80) return true;
    // OR-ing 0x20 folds ASCII upper case to lower. A label starts at index 0 or just after a dot,
    // so "axn--b" stays on the short path, and i + 3 < size keeps the three reads ahead in bounds.
    if ((b | 0x20) == 'x' && (i == 0 || domain[i - 1] == '.') && i + 3 < domain.size() &&
        (domain[i + 1] | 0x20) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-') {
      return true;
    }
  }
  return false;
}

// UTS #46 mapping step; fails on a disallowed code point.
std::optional<std::u32string> map_domain(std::string_view domain) {
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (std::size_t pos = 0; pos < domain.size();) {
    // decode_utf8 has to move pos past the bytes it read, since the loop has no step of its own.
    const char32_t cp = base::decode_utf8(domain, pos);
    const unicode::IdnaMapping m = unicode::idna_mapping(cp);
    switch (m.status) {
      case IdnaStatus::valid:
      // Deviation characters such as U+00DF stay as they are, which is what makes the processing
      // nontransitional.
      case IdnaStatus::deviation:
        mapped.push_back(cp);
        break;
      case IdnaStatus::mapped:
        mapped.append(m.mapping, m.mapping_length);
        break;
      case IdnaStatus::ignored:
        break;
      case IdnaStatus::disallowed:
        return std::nullopt;
    }
  }
  return mapped;
}

// A joiner straight after a virama is accepted at once. Otherwise ZWJ fails, and ZWNJ needs
// fitting neighbours on both sides.
bool check_joiners(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != ZWNJ && label[i] != ZWJ) continue;
    if (i > 0 && unicode::combining_class(label[i - 1]) == VIRAMA) continue;
    if (label[i] == ZWJ) return false;
    // ZWNJ between a left-joining and a right-joining character, transparent ones skipped.
    std::size_t before = i;
    // U is the answer when there is nothing on that side, so a ZWNJ at either end of a label
    // fails. If the scan meets transparent characters alone, left stays T and fails as well.
    JoiningType left = JoiningType::U;
    while (before > 0) {
      left = unicode::joining_type(label[--before]);
      if (left != JoiningType::T) break;
    }
    std::size_t after = i + 1;
    JoiningType right = JoiningType::U;
    while (after < label.size()) {
      right = unicode::joining_type(label[after++]);
      if (right != JoiningType::T) break;
    }
    const bool left_ok = left == JoiningType::L || left == JoiningType::D;
    const bool right_ok = right == JoiningType::R || right == JoiningType::D;
    if (!left_ok || !right_ok) return false;
  }
  return true;
}

bool is_rtl_class(BidiClass c) {
  return c == BidiClass::R || c == BidiClass::AL || c == BidiClass::AN;
}

// The six conditions of the IDNA Bidi rule for one label.
bool check_bidi_label(std::u32string_view label) {
  if (label.empty()) return true;
  const BidiClass first = unicode::bidi_class(label[0]);
  const bool rtl = first == BidiClass::R || first == BidiClass::AL;
  // A label has to open with L, R or AL, and that first character sets the direction for the tests
  // below. A leading digit (EN) is refused here.
  if (!rtl && first != BidiClass::L) return false;
  std::size_t end = label.size();
  // Trailing non-spacing marks don't count as the end of the label, so the last class is taken
  // from the character they sit on.
  while (end > 0 && unicode::bidi_class(label[end - 1]) == BidiClass::NSM)
    --end;
  if (end == 0) return false;
  const BidiClass last = unicode::bidi_class(label[end - 1]);
  bool has_en = false;
  bool has_an = false;
  for (char32_t cp : label) {
    const BidiClass c = unicode::bidi_class(cp);
    switch (c) {
      case BidiClass::EN:
        has_en = true;
        break;
      case BidiClass::AN:
        if (!rtl) return false;
        has_an = true;
        break;
      case BidiClass::R:
      case BidiClass::AL:
        if (!rtl) return false;
        break;
      case BidiClass::L:
        if (rtl) return false;
        break;
      case BidiClass::ES:
      case BidiClass::CS:
      case BidiClass::ET:
      case BidiClass::ON:
      case BidiClass::BN:
      case BidiClass::NSM:
        break;
      default:
        return false;
    }
  }
  if (rtl) {
    // European and Arabic-Indic digits must not be mixed in one right-to-left label.
    if (has_en && has_an) return false;
    return last == BidiClass::R || last == BidiClass::AL || last == BidiClass::EN ||
           last == BidiClass::AN;
  }
  return last == BidiClass::L || last == BidiClass::EN;
}

bool validate_label(std::u32string_view label, bool from_punycode) {
  if (label.empty()) return true;
  // Text out of Punycode has skipped map_domain and to_nfc, so it must already be in the form they
  // would have given. Other labels have been through both and need just the checks further down.
  if (from_punycode) {
    if (unicode::to_nfc(label) != label) return false;
    if (starts_with_ace_prefix(label)) return false;
    for (char32_t cp : label) {
      const IdnaStatus s = unicode::idna_mapping(cp).status;
      // A full stop inside a decoded label would add a label boundary to the domain, so it is
      // refused by name.
      if (cp == '.' || (s != IdnaStatus::valid && s != IdnaStatus::deviation)) return false;
    }
  }
  // A leading mark would combine with whatever stands before the label. The empty label has
  // returned above, so label[0] exists.
  if (unicode::is_mark(label[0])) return false;
  return check_joiners(label);
}

struct Label {
  std::u32string text;  // Unicode form after decoding
  bool was_ascii;       // written in ASCII (plain or "xn--") and kept as written
  std::u32string written;
};

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (!needs_processing(domain)) {
    std::string lower(domain);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    if (lower.empty()) return std::nullopt;
    return lower;
  }

  std::optional<std::u32string> mapped = map_domain(domain);
  if (!mapped) return std::nullopt;
  const std::u32string normalized = unicode::to_nfc(*mapped);

  std::vector<Label> labels;
  std::size_t start = 0;
  // Runs one past the end so that the last label is closed too. "a.b." gives "a", "b" and an empty
  // label, and the output keeps its trailing dot.
  for (std::size_t i = 0; i <= normalized.size(); ++i) {
    if (i < normalized.size() && normalized[i] != '.') continue;
    std::u32string_view written(normalized.data() + start, i - start);
    start = i + 1;
    Label label{std::u32string(written), is_ascii(written), std::u32string(written)};
    if (starts_with_ace_prefix(written)) {
      if (!label.was_ascii) return std::nullopt;
      std::string ascii(written.begin() + 4, written.end());
      std::optional<std::u32string> decoded = punycode_decode(ascii);
      // A label that decodes to plain ASCII had no need of Punycode: "xn--abc-" decodes to "abc"
      // and is refused, so one name can't have two spellings.
      if (!decoded || decoded->empty() || is_ascii(*decoded)) return std::nullopt;
      label.text = std::move(*decoded);
      if (!validate_label(label.text, true)) return std::nullopt;
    } else if (!validate_label(label.text, false)) {
      return std::nullopt;
    }
    labels.push_back(std::move(label));
  }

  // Looks at the decoded text, so right-to-left characters inside an "xn--" label count as well.
  const bool bidi_domain = std::any_of(labels.begin(), labels.end(), [](const Label& l) {
    return std::any_of(l.text.begin(), l.text.end(),
                       [](char32_t cp) { return is_rtl_class(unicode::bidi_class(cp)); });
  });
  if (bidi_domain) {
    for (const Label& l : labels) {
      // Labels written entirely in ASCII letters and digits are left to DNS rules: a numeric
      // label such as "1" beside a right-to-left one is accepted.
      if (is_ascii(l.text)) continue;
      if (!check_bidi_label(l.text)) return std::nullopt;
    }
  }

  std::string result;
  result.reserve(domain.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) result.push_back('.');
    const Label& l = labels[i];
    // Copies the mapped spelling, "xn--" prefix included, instead of encoding the decoded text
    // again.
    if (l.was_ascii) {
      for (char32_t c : l.written)
        result.push_back(static_cast<char>(c));
      continue;
    }
    std::optional<std::string> encoded = punycode_encode(l.text);
    if (!encoded) return std::nullopt;
    result += "xn--";
    result += *encoded;
  }
  // Reached with nothing when the mapping dropped every character, as for a domain that is a
  // single soft hyphen.
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace hostkit::url
