// The tray icon of the Win32 runtime: its notifications and its menu.
#include <gmock/gmock.h>

#include "framework/runtime/win32/win32_tray.h"
#include "tests/windows/win32_runtime/runtime_fixture.h"

namespace hostkit::win32::testing {
namespace {

using ::testing::ElementsAre;

// The test sends this in place of the shell, so it has to equal the callback message the tray's
// window listens for.
constexpr UINT NOTIFY_MESSAGE = WM_APP + 1;

// A uniform picture with four bytes per pixel: side 16 gives 16 * 16 * 4 = 1024 bytes. The cast
// makes the product a size_t one.
OwnedRgbaImage square(std::uint32_t side) {
  OwnedRgbaImage image;
  image.width = side;
  image.height = side;
  image.rgba.assign(static_cast<std::size_t>(side) * side * 4, 0x80);
  return image;
}

TEST(TrayIconPictureTest, OnlyWellFormedPicturesBecomeIcons) {
  OwnedRgbaImage short_data = square(16);
  // Leaves 1023 bytes where 16 x 16 needs 1024, while width and height stay valid.
  short_data.rgba.pop_back();
  OwnedRgbaImage empty;
  struct Case {
    const char* name;
    OwnedRgbaImage image;
    bool made;
  };
  const Case cases[] = {
      {"16 x 16", square(16), true},
      {"512 x 512", square(512), true},
      {"a byte short", short_data, false},
      {"no pixels", empty, false},
      {"larger than any icon", square(2048), false},
  };
  for (const Case& c : cases) {
    UniqueIcon icon(icon_from_rgba(c.image.view()));
    EXPECT_EQ(static_cast<bool>(icon), c.made) << c.name;
    if (!icon) continue;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon.get(), &info)) << c.name;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(static_cast<std::uint32_t>(bitmap.bmWidth), c.image.width) << c.name;
    // GetIconInfo hands out its own copies of both bitmaps, which the caller must delete; the icon
    // itself belongs to UniqueIcon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST_F(Win32RuntimeTest, TrayReportsIconEventsAndMenuChoices) {
  std::vector<std::string> seen;
  auto describe = [](const TrayIconEvent& event) {
    // Both tables are indexed by the enumerator's value, so their order has to follow the enums.
    static const char* kinds[] = {"click", "double", "enter", "move", "leave"};
    static const char* buttons[] = {"left", "right", "middle"};
    return std::string(kinds[static_cast<int>(event.kind)]) + " " +
           buttons[static_cast<int>(event.button)] +
           (event.button_state == MouseButtonState::Down ? " down" : " up");
  };
  const int code = run([&] {
    open_window(window_definition("main"));
    TrayIcon icon;
    icon.id = "main-tray";
    icon.tooltip = "Kivo";
    icon.icon = square(32);
    icon.menu = Menu{{MenuEntry::item("open", "Open Kivo"),
                      MenuEntry::check("in_bar", "Show in Menu Bar", true),
                      MenuEntry::predefined_item(PredefinedItem::Quit, "Quit Kivo")}};
    auto created = runtime->create_tray(
        icon, [&](const MenuEvent& event) { seen.push_back("menu " + event.id); },
        [&](const TrayIconEvent& event) { seen.push_back(describe(event)); });
    // A failed ASSERT leaves only the lambda, before Quit is chosen, so the loop then runs on
    // until the watchdog ends it with 99.
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_FALSE(runtime->create_tray(icon, {}, {}).has_value());  // the id is taken
    HWND tray = runtime->tray_window("main-tray");
    ASSERT_NE(tray, nullptr);
    for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MBUTTONUP}) {
      // The mouse message travels in lParam. The window belongs to this thread, so SendMessageW
      // returns only after the handler has run, which keeps the order of seen fixed.
      SendMessageW(tray, NOTIFY_MESSAGE, 1, mouse);
    }
    // Items are chosen as the pop-up menu reports them to the tray's window.
    HMENU menu = runtime->tray_menu("main-tray");
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    auto choose = [&](int position) {
      // A menu choice arrives as WM_COMMAND with the item's id in the low word and 0 in the high
      // word.
      SendMessageW(tray, WM_COMMAND, MAKEWPARAM(GetMenuItemID(menu, position), 0), 0);
    };
    choose(0);
    choose(1);
    // The entry was created checked, so choosing it once must have cleared the mark.
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
    // The tray's copy of an item follows state changes by id.
    EXPECT_TRUE(runtime->set_menu_item_checked("in_bar", true).has_value());
    EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
    // Quit ends the loop with code 0 and reports no menu event, which is why the expected list
    // stops at in_bar.
    choose(2);  // Quit Kivo
  });
  EXPECT_EQ(code, 0);
  EXPECT_THAT(seen, ElementsAre("click left down", "click left up", "double left up",
                                "click middle up", "menu open", "menu in_bar"));
}

}  // namespace
}  // namespace hostkit::win32::testing
