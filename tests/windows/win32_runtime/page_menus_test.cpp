// What pages ask of the Win32 runtime's menus and tray: a window's own menu, a context menu at
// a point of the page chosen from the keyboard, and tray icons changed and taken away.
#include <gmock/gmock.h>

#include "tests/windows/win32_runtime/runtime_fixture.h"

namespace hostkit::win32::testing {
namespace {

using ::testing::ElementsAre;

Menu context_menu() {
  return Menu{{MenuEntry::item("first", "First"), MenuEntry::check("second", "Second", false),
               MenuEntry::item("third", "Third")}};
}

TEST_F(Win32RuntimeTest, AContextMenuOpensAtThePagePointAndAKeyboardChoiceReachesTheListener) {
  std::vector<std::string> chosen;
  RECT shown_at{};
  POINT page_point{30, 40};
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    ClientToScreen(window, &page_point);
    auto shown = runtime->popup_menu(
        "main", context_menu(), MenuPosition{30, 40}, [&](const MenuEvent& event) {
          chosen.push_back(event.id + (event.checked && *event.checked ? " checked" : ""));
          runtime->request_exit(0);
        });
    ASSERT_TRUE(shown.has_value()) << shown.error();
    // The menu is tracked on a later turn of the loop; the keys wait in the queue for it.
    PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    runtime->post_to_ui([&] {
      if (HWND popup = FindWindowW(L"#32768", nullptr)) GetWindowRect(popup, &shown_at);
    });
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_THAT(chosen, ElementsAre("second checked"));
  // Seen from a task that the menu's own loop ran while it was open.
  EXPECT_EQ(shown_at.left, page_point.x);
  EXPECT_EQ(shown_at.top, page_point.y);
}

TEST_F(Win32RuntimeTest, AWindowsOwnMenuStaysWhenTheApplicationMenuChanges) {
  const int code = run([&] {
    HWND main = open_window(window_definition("main"));
    HWND other = open_window(window_definition("other"));
    ASSERT_TRUE(runtime->set_window_menu("main", context_menu()).has_value());
    ASSERT_TRUE(runtime->set_app_menu(Menu{{MenuEntry::item("app", "App")}}).has_value());
    EXPECT_EQ(GetMenuItemCount(GetMenu(main)), 3);
    EXPECT_EQ(GetMenuItemCount(GetMenu(other)), 1);
    // Its items follow state changes by id like the application menu's.
    ASSERT_TRUE(runtime->set_menu_item_checked("second", true).has_value());
    EXPECT_NE(GetMenuState(GetMenu(main), 1, MF_BYPOSITION) & MF_CHECKED, 0u);
    ASSERT_TRUE(runtime->set_window_menu("main", std::nullopt).has_value());
    EXPECT_EQ(GetMenuItemCount(GetMenu(main)), 1);
    EXPECT_FALSE(runtime->set_window_menu("gone", context_menu()).has_value());
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, ATrayIconIsChangedRefusesATitleAndIsTakenAway) {
  const int code = run([&] {
    open_window(window_definition("main"));
    TrayIcon icon;
    icon.id = "page-tray";
    ASSERT_TRUE(runtime->create_tray(icon, {}, {}).has_value());
    TrayChange change;
    change.tooltip = std::optional<std::string>("Changed");
    change.menu = std::optional<Menu>(context_menu());
    change.menu_on_left_click = true;
    ASSERT_TRUE(runtime->update_tray("page-tray", change).has_value());
    EXPECT_EQ(GetMenuItemCount(runtime->tray_menu("page-tray")), 3);
    TrayChange title;
    title.title = std::optional<std::string>("Kivo");
    EXPECT_EQ(runtime->update_tray("page-tray", title).error(),
              "a tray icon cannot show a title on Windows");
    TrayChange hidden;
    hidden.visible = false;
    EXPECT_TRUE(runtime->update_tray("page-tray", hidden).has_value());
    ASSERT_TRUE(runtime->remove_tray("page-tray").has_value());
    EXPECT_EQ(runtime->tray_window("page-tray"), nullptr);
    EXPECT_EQ(runtime->remove_tray("page-tray").error(), "no tray icon `page-tray`");
    // The id is free again.
    EXPECT_TRUE(runtime->create_tray(icon, {}, {}).has_value());
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace hostkit::win32::testing
