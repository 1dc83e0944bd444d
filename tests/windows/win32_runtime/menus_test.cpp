// The application menu of the Win32 runtime: the menu bar built from the model, its items'
// commands and states, and its visibility.
#include <gmock/gmock.h>

#include "framework/runtime/win32/win32_menu.h"
#include "tests/windows/win32_runtime/runtime_fixture.h"

namespace hostkit::win32::testing {
namespace {

using ::testing::ElementsAre;
using webview::webview2::testing::fake;

// Each row pairs a key text with the ACCEL fields and menu text it should yield.
// "CmdOrCtrl+Shift+n" gives FVIRTKEY | FCONTROL | FSHIFT with key 'N'. The letter has to be raised
// to upper case because letter key codes equal the capitals' character codes; a plain 'n' is 0x6E,
// which is VK_DECIMAL.
TEST(AcceleratorTest, TextsBecomeKeyBindings) {
  struct Case {
    const char* text;
    bool bound;
    BYTE modifiers;
    WORD key;
    const char* display;
  };
  // In "Ctrl++" the plus sign is both the separator and the key, so splitting at every plus would
  // lose the key. It must parse the same as "Ctrl+Plus".
  const Case cases[] = {
      {"CmdOrCtrl+N", true, FCONTROL, 'N', "Ctrl+N"},
      {"CmdOrCtrl+Shift+n", true, FCONTROL | FSHIFT, 'N', "Ctrl+Shift+N"},
      {"CmdOrCtrl+Comma", true, FCONTROL, VK_OEM_COMMA, "Ctrl+,"},
      {"F12", true, 0, VK_F12, "F12"},
      {"Alt+F4", true, FALT, VK_F4, "Alt+F4"},
      {"Ctrl+Plus", true, FCONTROL, VK_OEM_PLUS, "Ctrl++"},
      {"Ctrl++", true, FCONTROL, VK_OEM_PLUS, "Ctrl++"},
      {"Shift+Delete", true, FSHIFT, VK_DELETE, "Shift+Del"},
      {"Ctrl+7", true, FCONTROL, '7', "Ctrl+7"},
      // Nothing a Windows accelerator table could hold.
      {"Super+K", false, 0, 0, ""},
      {"Ctrl+Shift", false, 0, 0, ""},
      {"Ctrl+A+B", false, 0, 0, ""},
      {"Ctrl+F25", false, 0, 0, ""},
      {"Ctrl+Banana", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // Stops at the first wrong row and names its text. Rows that should be refused end at the
    // check below, since they have no value to read.
    ASSERT_EQ(parsed.has_value(), c.bound) << c.text;
    if (!parsed) continue;
    // FVIRTKEY makes Windows read the key as a virtual-key code; without it the key is a character
    // and the modifiers don't apply.
    EXPECT_EQ(parsed->accel.fVirt, FVIRTKEY | c.modifiers) << c.text;
    EXPECT_EQ(parsed->accel.key, c.key) << c.text;
    EXPECT_EQ(parsed->display, c.display) << c.text;
  }
}

// Looks up by position because separators and submenus have no command id to rely on. The zeroed
// buffer makes a failed lookup return an empty string, and text past 127 characters is cut off.
std::wstring item_text(HMENU menu, int position) {
  wchar_t buffer[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), buffer, 128, MF_BYPOSITION);
  return buffer;
}

// For a position that doesn't exist GetMenuState returns -1, which has every flag set, so check
// the item count before testing that a flag is present. For a submenu the flags are in the low
// byte and its item count in the high byte.
UINT item_state(HMENU menu, int position) {
  return GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
}

// The tests address these entries by position: File is 0, with New Chat 0, separator 1, Show Menu
// Bar 2, Disabled 3 and Quit 4; Edit is 1, with Copy 0. Inserting or moving an entry shifts those
// numbers.
Menu sample_menu() {
  Menu menu;
  MenuEntry off = MenuEntry::item("off", "Disabled");
  off.enabled = false;
  menu.entries.push_back(MenuEntry::submenu(
      "File", {MenuEntry::item("new_chat", "New Chat", "CmdOrCtrl+N"),
               MenuEntry::predefined_item(PredefinedItem::Separator),
               MenuEntry::check("show_bar", "Show Menu Bar", true), std::move(off),
               MenuEntry::predefined_item(PredefinedItem::Quit)}));
  menu.entries.push_back(MenuEntry::submenu(
      "Edit", {MenuEntry::predefined_item(PredefinedItem::Copy, "Copy")}, "edit_menu"));
  return menu;
}

class MenuTest : public Win32RuntimeTest {
 protected:
  // Chooses the item at `position` of the window's submenu `submenu` as the user would.
  void choose(HWND window, int submenu, int position) {
    HMENU sub = GetSubMenu(GetMenu(window), submenu);
    // A zero high word and a zero lParam mark the command as coming from a menu. SendMessageW
    // returns after the window has handled it, so a test can check the effects on the next line.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(sub, position), 0), 0);
  }
};

TEST_F(MenuTest, MenuBarFollowsTheModel) {
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    // The window is already open here, so the bar must be added to an existing window.
    ASSERT_TRUE(runtime->set_app_menu(sample_menu()).has_value());
    HMENU bar = GetMenu(window);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(item_text(bar, 0), L"File");
    EXPECT_EQ(item_text(bar, 1), L"Edit");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 5);
    // The tab makes Windows draw the key text in its own column.
    EXPECT_EQ(item_text(file, 0), L"New Chat\tCtrl+N");
    EXPECT_NE(item_state(file, 1) & MF_SEPARATOR, 0u);
    EXPECT_EQ(item_text(file, 2), L"Show Menu Bar");
    EXPECT_NE(item_state(file, 2) & MF_CHECKED, 0u);
    EXPECT_NE(item_state(file, 3) & MF_GRAYED, 0u);
    EXPECT_EQ(item_text(file, 4), L"Quit");  // the framework's text when none is given

    // A window opened later gets its own copy of the menu.
    HWND second = open_window(window_definition("second"));
    EXPECT_EQ(GetMenuItemCount(GetMenu(second)), 2);
    // Windows destroys a window's menu along with the window, so a shared handle would die with
    // the first window closed.
    EXPECT_NE(GetMenu(second), bar);
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(MenuTest, ChosenItemsReachTheListenerAndCheckItemsToggleEveryCopy) {
  std::vector<std::string> events;
  RuntimeCallbacks callbacks;
  callbacks.on_menu_event = [&](const std::string& label, const MenuEvent& event) {
    events.push_back(label + ":" + event.id);
  };
  HWND first = nullptr;
  HWND second = nullptr;
  const int code = run(
      [&] {
        runtime->set_app_menu(sample_menu());
        first = open_window(window_definition("main"));
        second = open_window(window_definition("second"));
        choose(first, 0, 0);   // New Chat
        choose(second, 0, 2);  // Show Menu Bar: checked -> unchecked
        // The choice was made in the second window only, yet the first window's check mark must
        // clear too.
        for (HWND window : {first, second}) {
          EXPECT_EQ(item_state(GetSubMenu(GetMenu(window), 0), 2) & MF_CHECKED, 0u);
        }
        choose(first, 1, 0);  // Copy acts on the page
        EXPECT_TRUE(called("WebView.ExecuteScript(document.execCommand('copy'))"));
        // Nothing here calls request_exit: Quit itself has to end the loop with code 0. Like Copy,
        // it adds no entry to the events.
        choose(first, 0, 4);  // Quit
      },
      std::move(callbacks));
  EXPECT_EQ(code, 0);
  EXPECT_THAT(events, ElementsAre("main:new_chat", "second:show_bar"));
}

TEST_F(MenuTest, ItemStatesChangeByIdInEveryWindow) {
  const int code = run([&] {
    runtime->set_app_menu(sample_menu());
    HWND first = open_window(window_definition("main"));
    HWND second = open_window(window_definition("second"));
    ASSERT_TRUE(runtime->set_menu_item_checked("show_bar", false).has_value());
    ASSERT_TRUE(runtime->set_menu_item_enabled("off", true).has_value());
    // This id belongs to the submenu itself, so the grayed entry is the one at position 1 of the
    // bar, not an item inside Edit.
    ASSERT_TRUE(runtime->set_menu_item_enabled("edit_menu", false).has_value());
    for (HWND window : {first, second}) {
      HMENU file = GetSubMenu(GetMenu(window), 0);
      EXPECT_EQ(item_state(file, 2) & MF_CHECKED, 0u);
      EXPECT_EQ(item_state(file, 3) & MF_GRAYED, 0u);
      EXPECT_NE(item_state(GetMenu(window), 1) & MF_GRAYED, 0u);
    }
    EXPECT_EQ(runtime->set_menu_item_checked("nothing", true).error(),
              "menu item not found: nothing");
    EXPECT_FALSE(runtime->set_menu_item_enabled("nothing", true).has_value());
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(MenuTest, KeyBindingsChooseTheirItemsWhileTheMenuBarIsShown) {
  std::vector<std::string> events;
  RuntimeCallbacks callbacks;
  callbacks.on_menu_event = [&](const std::string& label, const MenuEvent& event) {
    events.push_back(label + ":" + event.id);
  };
  Menu menu;
  menu.entries.push_back(
      MenuEntry::submenu("Debug", {MenuEntry::item("toggle_devtools", "Toggle DevTools", "F12"),
                                   MenuEntry::item("reload", "Reload", "F5")}));
  const int code = run(
      [&] {
        runtime->set_app_menu(menu);
        HWND window = open_window(window_definition("main"));
        // Posted rather than sent, because accelerators are translated when the message loop takes
        // a key from the queue; a sent message would go straight to the window procedure.
        PostMessageW(window, WM_KEYDOWN, VK_F5, 0);
        runtime->post_to_ui([&, window] {
          // A hidden menu bar takes its key bindings with it.
          (void)runtime->set_menu_visible("main", false);
          PostMessageW(window, WM_KEYDOWN, VK_F12, 0);
          // The exit is queued behind F12 so that the loop meets the key first. Exiting directly
          // could end the run with F12 unread, and its absence from the events would prove
          // nothing.
          runtime->post_to_ui([&] { runtime->request_exit(0); });
        });
      },
      std::move(callbacks));
  EXPECT_EQ(code, 0);
  EXPECT_THAT(events, ElementsAre("main:reload"));
}

TEST_F(MenuTest, HidingTheMenuBarGivesItsRoomToTheWebView) {
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    runtime->set_app_menu(sample_menu());
    HMENU bar = GetMenu(window);
    // The client area excludes the menu bar, so this height must be read before hiding for the
    // later comparison to show a gain.
    const LONG with_bar = client_size(window).cy;
    ASSERT_TRUE(runtime->set_menu_visible("main", false).has_value());
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_FALSE(runtime->is_menu_visible("main").value());
    EXPECT_GT(client_size(window).cy, with_bar);
    // Lets queued messages run before the container is measured against its parent.
    pump_pending();
    HWND container = FindWindowExW(window, nullptr, L"WEBHOST_WEBVIEW", nullptr);
    EXPECT_EQ(client_size(container).cy, client_size(window).cy);
    ASSERT_TRUE(runtime->set_menu_visible("main", true).has_value());
    // The same handle comes back, so hiding detaches the menu without destroying or rebuilding it.
    EXPECT_EQ(GetMenu(window), bar);
    EXPECT_TRUE(runtime->is_menu_visible("main").value());
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace hostkit::win32::testing
