// The tray's menu as a desktop's tray host works it: over the session bus.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kivo::e2e
