// The tray's menu as a desktop's tray host works it: over the session bus.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/e2e/program/program_under_test.h"
#include "tests/e2e/program/temp_home.h"
#include "tests/e2e/program/tray_host.h"

namespace kivo::e2e {
namespace {

using std::chrono::seconds;

using TrayTest = TempHomeTest;

TEST_F(TrayTest, QuitChosenThroughTheHostsMenuEndsTheProgram) {
  SessionBus bus(home_);
  TrayHost host(bus.address());
  ProgramUnderTest program(home_, {}, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
  ASSERT_TRUE(host.wait_for_item(seconds(40))) << program.stderr_text();
  EXPECT_FALSE(program.wait_for_exit(std::chrono::milliseconds(200)).has_value());

  const auto failed = host.click_menu_item("Quit Kivo");
  ASSERT_FALSE(failed.has_value()) << *failed;
  EXPECT_EQ(program.wait_for_exit(seconds(15)), 0) << program.stderr_text();
}

// The tray's icon files live in the runtime folder while the program runs; a signal ends the
// program as a quit does, so they go with it.
TEST_F(TrayTest, EndedBySignalItTakesTheTraysIconFilesAlong) {
  const std::filesystem::path runtime_dir = home_ / "run";
  std::filesystem::create_directories(runtime_dir);
  std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
  auto icon_folders = [&] {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_dir))
      found += entry.path().filename().string().starts_with("hostkit-tray-") ? 1 : 0;
    return found;
  };
  SessionBus bus(home_);
  TrayHost host(bus.address());
  ProgramUnderTest program(
      home_, {},
      {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_RUNTIME_DIR=" + runtime_dir.string()});
  ASSERT_TRUE(host.wait_for_item(seconds(40))) << program.stderr_text();
  ASSERT_EQ(icon_folders(), 1);

  program.send_signal(SIGTERM);
  EXPECT_EQ(program.wait_for_exit(seconds(15)), 0) << program.stderr_text();
  EXPECT_EQ(icon_folders(), 0);
}

}  // namespace
}  // namespace kivo::e2e
