#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace hostkit::runtime {

// Keys that accelerator texts write by name ("Comma" or ",", "PageUp", "Esc", ...).
enum class NamedKey {
  Comma,
  Period,
  Plus,
  Equal,
  Minus,
  Space,
  Enter,
  Tab,
  Escape,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  Up,
  Down,
  Left,
  Right,
};
// For tables indexed by NamedKey.
inline constexpr std::size_t NAMED_KEY_COUNT = static_cast<std::size_t>(NamedKey::Right) + 1;

// The one key of an accelerator text: exactly one of the three is set.
struct AcceleratorKey {
  char character = 0;  // an upper-case letter or a digit
  int function = 0;    // F1 to F24
  std::optional<NamedKey> named;
};

// An accelerator text such as "CmdOrCtrl+Shift+N" read once for every platform; each runtime
// turns it into its own key binding.
struct Accelerator {
  bool control = false;  // also "CmdOrCtrl": these desktops have no command key
  bool shift = false;
  bool alt = false;
  bool super = false;  // "Super", "Cmd" or "Meta"
  AcceleratorKey key;
};

// The modifiers and the key of an accelerator text (parts joined by "+", any case, "Ctrl++" for
// the plus key); none when it names no key, more than one, or a key without a name here.
std::optional<Accelerator> parse_accelerator_text(std::string_view text);

}  // namespace hostkit::runtime
