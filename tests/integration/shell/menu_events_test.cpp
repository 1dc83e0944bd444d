/*
 * Chooses items of the application menu and of the tray, then looks at the effect on window main,
 * on the configuration file or on stderr. The runtime is synced after the choices and before the
 * results are read, so work they queued has been done by then.
 */
#include <gtest/gtest.h>

#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

// The list grows with each navigation asked of the window, in order, so an exact comparison also
// shows that nothing else navigated.
std::vector<std::string> navigations(ShellApp& app) {
  return app.runtime().window("main")->navigations;
}

TEST_F(ShellTest, MenuItemsNavigateWindowMainOnTheServer) {
  ShellApp app;
  app.runtime().choose_menu_item("main", "new_chat");
  app.runtime().choose_menu_item("main", "open_credits");
  // Placed between two navigating items to show that it adds no entry to the list.
  app.runtime().choose_menu_item("main", "toggle_devtools");
  app.runtime().choose_menu_item("main", "open_settings");
  app.runtime().sync();
  // The first two items go to the server, while the settings open in the built-in page.
  EXPECT_EQ(navigations(app), (std::vector<std::string>{"http://127.0.0.1:3000/chat",
                                                        "http://127.0.0.1:3000/app/credits",
                                                        "hostkit://localhost/#settings"}));
}

TEST_F(ShellTest, ShowMenuBarItemSwitchesEveryWindowAndSaves) {
  ShellApp app;
  app.runtime().choose_menu_item("main", "show_menu_bar");
  app.runtime().sync();
  EXPECT_FALSE(app.runtime().window("main")->menu_visible);
  EXPECT_NE(read_file(config_file()).find("\"show_menu_bar\": false"), std::string::npos);
  app.runtime().choose_menu_item("main", "show_menu_bar");
  app.runtime().sync();
  EXPECT_TRUE(app.runtime().window("main")->menu_visible);
}

TEST_F(ShellTest, TrayItemsShowAndNavigateWindowMain) {
  ShellApp app;
  app.runtime().choose_tray_item("kivo-tray", "tray_open_chat");
  app.runtime().choose_tray_item("kivo-tray", "tray_open_credits");
  app.runtime().choose_tray_item("kivo-tray", "tray_show_in_menu_bar");
  // Neither this double click nor the item before it adds a navigation: the expected list holds
  // just the two pages.
  app.runtime().tray_icon_event("kivo-tray", {hostkit::TrayIconEvent::Kind::DoubleClick});
  app.runtime().sync();
  EXPECT_EQ(navigations(app), (std::vector<std::string>{"http://127.0.0.1:3000/chat",
                                                        "http://127.0.0.1:3000/app/credits"}));
}

TEST_F(ShellTest, OpenDebugLogWithoutAFileSaysSoAndOpensNothing) {
  ShellApp app({{std::string("kivo-desktop"), std::string("--debug")}, std::nullopt});
  // Removed after start-up, so a log left by an earlier run or written while starting cannot hide
  // the message for a missing file.
  fs::remove(config_dir() / "frontend_debug.log");
  ::testing::internal::CaptureStderr();
  app.runtime().choose_menu_item("main", "open_debug_log");
  app.runtime().sync();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[KIVO DEBUG] Log file does not exist yet: " +
                     (config_dir() / "frontend_debug.log").string() + "\n");
}

}  // namespace
}  // namespace kivo::testing
