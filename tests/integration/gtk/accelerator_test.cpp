// Accelerator texts of menu items become GTK key bindings.
#include <gtest/gtest.h>

#include "framework/runtime/gtk/gtk_menu_builder.h"

namespace hostkit::gtk {
namespace {

// Each text is converted and then read back with GTK's own parser, so the test compares the
// resulting binding and does not depend on how the text in between is spelled.
TEST(GtkAcceleratorTest, TextsBecomeKeyBindingsFunctionKeysIncluded) {
  struct Case {
    const char* text;
    guint key;  // 0: the text binds nothing
    GdkModifierType modifiers;
  };
  const auto none = GdkModifierType(0);
  // Letters give the lower-case key whether written N or n, and Shift appears in the modifiers
  // alone. In "Ctrl++" the first plus separates and the second is the key. F24 is the last
  // function key accepted; F25 binds nothing.
  const Case cases[] = {
      {"F12", GDK_KEY_F12, none},
      {"f5", GDK_KEY_F5, none},
      {"Alt+F4", GDK_KEY_F4, GDK_MOD1_MASK},
      {"CmdOrCtrl+Shift+F1", GDK_KEY_F1, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
      {"F24", GDK_KEY_F24, none},
      {"CmdOrCtrl+N", GDK_KEY_n, GDK_CONTROL_MASK},
      {"CmdOrCtrl+Shift+n", GDK_KEY_n, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
      {"CmdOrCtrl+Comma", GDK_KEY_comma, GDK_CONTROL_MASK},
      {"Ctrl+Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"Ctrl++", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"Shift+Delete", GDK_KEY_Delete, GDK_SHIFT_MASK},
      {"Ctrl+PageDown", GDK_KEY_Page_Down, GDK_CONTROL_MASK},
      {"Escape", GDK_KEY_Escape, none},
      {"Ctrl+7", GDK_KEY_7, GDK_CONTROL_MASK},
      {"Super+K", GDK_KEY_k, GDK_SUPER_MASK},
      // Texts that name no key, or more than one.
      {"Ctrl+Shift", 0, none},
      {"Ctrl+A+B", 0, none},
      {"Ctrl+F25", 0, none},
      {"Ctrl+Banana", 0, none},
      {"", 0, none},
  };
  for (const Case& c : cases) {
    const std::string text = gtk_accelerator_text(c.text);
    guint key = 0;
    GdkModifierType modifiers{};
    // GTK sets key and modifiers to zero when it cannot parse a text, which is what the rows with
    // key 0 compare against.
    gtk_accelerator_parse(text.c_str(), &key, &modifiers);
    EXPECT_EQ(key, c.key) << c.text << " -> " << text;
    EXPECT_EQ(modifiers, c.modifiers) << c.text << " -> " << text;
  }
}

}  // namespace
}  // namespace hostkit::gtk
