// What the Win32 runtime reports of its windows besides their geometry, of the displays and of
// the pointer, read back from the system under Wine.
#include <gmock/gmock.h>

#include <windows.h>

#include <string>

#include "tests/windows/win32_runtime/runtime_fixture.h"

namespace hostkit::win32::testing {
namespace {

// Sets the user's application theme for the test's life; the setting is removed afterwards.
class AppsThemeSetting {
 public:
  explicit AppsThemeSetting(DWORD light) {
    // The call creates the key if it is missing, so the test does not depend on the user having
    // chosen a theme before.
    RegSetKeyValueW(HKEY_CURRENT_USER, KEY, L"AppsUseLightTheme", REG_DWORD, &light, sizeof(light));
  }
  ~AppsThemeSetting() { RegDeleteKeyValueW(HKEY_CURRENT_USER, KEY, L"AppsUseLightTheme"); }

 private:
  static constexpr const wchar_t* KEY =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
};

TEST_F(Win32RuntimeTest, TraitsFollowTheWindowsFrameTitleAndTheUsersTheme) {
  const int code = run([&] {
    // One window keeps the defaults and the other turns them off and brings its own theme, so each
    // trait is seen in both states.
    WindowDefinition plain = window_definition("plain");
    WindowDefinition fixed = window_definition("fixed");
    fixed.resizable = false;
    fixed.minimizable = false;
    fixed.closable = false;
    fixed.always_on_top = true;
    fixed.theme = Theme::Light;
    open_window(plain);
    open_window(fixed);
    // The escaped bytes are UTF-8 for two accented letters. Reading the same bytes back shows that
    // the title survives the way to the system's UTF-16 and back.
    ASSERT_TRUE(runtime->set_title("plain", "Kivo \xc3\xa9t\xc3\xa9"));

    auto traits = runtime->window_traits("plain");
    ASSERT_TRUE(traits) << traits.error();
    EXPECT_EQ(traits->title, "Kivo \xc3\xa9t\xc3\xa9");
    EXPECT_TRUE(traits->resizable);
    EXPECT_TRUE(traits->maximizable);
    EXPECT_TRUE(traits->minimizable);
    EXPECT_TRUE(traits->closable);
    EXPECT_FALSE(traits->always_on_top);
    HDC screen = GetDC(nullptr);
    // 96 dots per inch counts as a scale of 1, so a screen at 144 gives 1.5.
    const double system_scale = static_cast<double>(GetDeviceCaps(screen, LOGPIXELSX)) / 96.0;
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(traits->scale_factor, system_scale);

    auto fixed_traits = runtime->window_traits("fixed");
    ASSERT_TRUE(fixed_traits);
    EXPECT_FALSE(fixed_traits->resizable);
    EXPECT_FALSE(fixed_traits->maximizable) << "no maximize box without a sizing frame";
    EXPECT_FALSE(fixed_traits->minimizable);
    EXPECT_FALSE(fixed_traits->closable);
    EXPECT_TRUE(fixed_traits->always_on_top);

    // Full screen takes the frame away for a while; the window is still resizable.
    WindowGeometry full = *runtime->window_geometry("plain");
    full.fullscreen = true;
    // The geometry was read first and just one flag changed, so full screen is the only difference
    // asked for.
    ASSERT_TRUE(runtime->apply_window_geometry("plain", full));
    EXPECT_TRUE(runtime->window_traits("plain")->resizable);

    {
      // The block ends the setting's life before the next one begins. The theme is looked up when
      // traits are read, so an open window follows the change without being told.
      const AppsThemeSetting dark(0);
      EXPECT_EQ(runtime->window_traits("plain")->theme, Theme::Dark);
      EXPECT_EQ(runtime->window_traits("fixed")->theme, Theme::Light) << "its own theme wins";
    }
    {
      const AppsThemeSetting light(1);
      EXPECT_EQ(runtime->window_traits("plain")->theme, Theme::Light);
    }
    // A label without a window is answered with a failure, not with default traits.
    EXPECT_FALSE(runtime->window_traits("gone"));
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, DisplaysAndThePointerAreTheSystems) {
  const int code = run([&] {
    open_window(window_definition("main"));
    const auto monitors = runtime->monitors();
    // This has to be fatal, because taking the front of an empty list is undefined.
    ASSERT_FALSE(monitors.empty());
    const auto primary = runtime->primary_monitor();
    ASSERT_TRUE(primary);
    // The primary display comes first and spans the primary screen's metrics.
    EXPECT_EQ(monitors.front().name, primary->name);
    // Windows places the primary display's top left corner at the origin of the desktop, and other
    // displays are positioned around it.
    EXPECT_EQ(primary->x, 0);
    EXPECT_EQ(primary->y, 0);
    EXPECT_EQ(static_cast<int>(primary->width), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(static_cast<int>(primary->height), GetSystemMetrics(SM_CYSCREEN));
    ASSERT_TRUE(primary->name);
    // The system's device name ends in a number that differs between machines, so just the start
    // is compared.
    EXPECT_THAT(*primary->name, ::testing::StartsWith("\\\\.\\DISPLAY"));
    // The work area leaves out task bars. Without one it equals the whole display, hence less or
    // equal.
    EXPECT_LE(primary->work_width, primary->width);
    EXPECT_LE(primary->work_height, primary->height);
    EXPECT_EQ(monitors.size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));

    auto current = runtime->current_monitor("main");
    ASSERT_TRUE(current) << current.error();
    // Two layers are checked: the outer one fails for an unknown window, and the inner one is
    // empty when no display was found.
    ASSERT_TRUE(*current);
    EXPECT_EQ((*current)->name, primary->name) << "one display: the window is on it";
    EXPECT_FALSE(runtime->current_monitor("gone"));

    // The system may refuse to move the pointer. That is reported as a failure, because passing
    // quietly would hide that nothing was compared.
    if (SetCursorPos(123, 45)) {
      auto cursor = runtime->cursor_position();
      ASSERT_TRUE(cursor) << cursor.error();
      EXPECT_EQ(cursor->x, 123);
      EXPECT_EQ(cursor->y, 45);
    } else {
      ADD_FAILURE() << "the system refused to move the pointer";
    }
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace hostkit::win32::testing
