/*
 * Parses shortcut text such as "Ctrl+Shift+F5" into modifier flags and one key. The text is split
 * at plus signs and each part is lower-cased, then tried as a modifier and after that as a key
 * through key_of. Parts may come in any order, but exactly one must be a key; otherwise there is
 * no result.
 */
#include "framework/runtime/common/accelerator_text.h"

#include <array>
#include <cctype>
#include <string>

namespace hostkit::runtime {
namespace {

struct KeyName {
  std::string_view name;  // lower-case
  NamedKey key;
};

// Names must be lower-case, because they are compared with lower-cased parts. Several names may
// share a key, as "esc" and "escape" do.
constexpr std::array KEY_NAMES{
    KeyName{"comma", NamedKey::Comma},   KeyName{",", NamedKey::Comma},
    KeyName{"period", NamedKey::Period}, KeyName{".", NamedKey::Period},
    KeyName{"plus", NamedKey::Plus},     KeyName{"+", NamedKey::Plus},
    KeyName{"=", NamedKey::Equal},       KeyName{"minus", NamedKey::Minus},
    KeyName{"-", NamedKey::Minus},       KeyName{"space", NamedKey::Space},
    KeyName{"enter", NamedKey::Enter},   KeyName{"return", NamedKey::Enter},
    KeyName{"tab", NamedKey::Tab},       KeyName{"escape", NamedKey::Escape},
    KeyName{"esc", NamedKey::Escape},    KeyName{"backspace", NamedKey::Backspace},
    KeyName{"delete", NamedKey::Delete}, KeyName{"insert", NamedKey::Insert},
    KeyName{"home", NamedKey::Home},     KeyName{"end", NamedKey::End},
    KeyName{"pageup", NamedKey::PageUp}, KeyName{"pagedown", NamedKey::PageDown},
    KeyName{"up", NamedKey::Up},         KeyName{"down", NamedKey::Down},
    KeyName{"left", NamedKey::Left},     KeyName{"right", NamedKey::Right},
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The key a lower-cased part names, if any: a letter or digit, F1 to F24, or a named key.
std::optional<AcceleratorKey> key_of(std::string_view part) {
  AcceleratorKey key;
  // Tested before the function keys, so a lone "f" is the letter F. Letters are stored in upper
  // case.
  if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
    key.character = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    return key;
  }
  // "f12" builds 1 and then 12, while "f0" and "f25" fall outside the range. Any two- or
  // three-character part starting with "f" is settled here and never reaches the name table.
  if (part.size() >= 2 && part.size() <= 3 && part[0] == 'f') {
    int number = 0;
    for (char c : part.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 24) return std::nullopt;
    key.function = number;
    return key;
  }
  for (const KeyName& named : KEY_NAMES) {
    if (named.name == part) {
      key.named = named.key;
      return key;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator_text(std::string_view text) {
  Accelerator out;
  bool has_key = false;
  std::size_t start = 0;
  while (start < text.size()) {
    // A "+" right at the start of a part is the key itself ("Ctrl++").
    std::size_t end = text.find('+', text[start] == '+' ? start + 1 : start);
    // The last part runs to the end of the text. In "Ctrl++" the second part starts at index 5 and
    // the search from 6 finds nothing, so the part is "+"; in "Ctrl++A" it is "+a", which names no
    // key.
    if (end == std::string_view::npos) end = text.size();
    const std::string part = lower(text.substr(start, end - start));
    start = end + 1;
    // "cmdorctrl" means control here, whereas "cmd" alone means super. Repeating a modifier
    // changes nothing.
    if (part == "cmdorctrl" || part == "commandorcontrol" || part == "ctrl" || part == "control") {
      out.control = true;
    } else if (part == "shift") {
      out.shift = true;
    } else if (part == "alt" || part == "option") {
      out.alt = true;
    } else if (part == "super" || part == "cmd" || part == "command" || part == "meta") {
      out.super = true;
    } else {
      // A second key, or one without a name, makes the whole text name no key.
      if (has_key) return std::nullopt;
      auto key = key_of(part);
      if (!key) return std::nullopt;
      out.key = *key;
      has_key = true;
    }
  }
  // Modifiers alone, as in "Ctrl+Shift", and empty text give no result.
  if (!has_key) return std::nullopt;
  return out;
}

}  // namespace hostkit::runtime
