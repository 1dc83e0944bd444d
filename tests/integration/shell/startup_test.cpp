/*
 * Launches the shell on the headless runtime and checks what startup leaves behind: window, tray,
 * menu, debug flag, exit code and configuration file. Building a ShellApp runs the launch and
 * returns once its loop has started, so a test can then inspect the runtime or make page calls.
 * The manifest failure goes through run_app instead, because it ends with an exit code and no
 * running shell. A configuration file has to be written before the ShellApp is built, since setup
 * reads it.
 */
#include <gtest/gtest.h>

#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

TEST_F(ShellTest, StartsWindowMainOnTheStartPageAndRunsTheSetupHookOnce) {
  ShellApp app;
  auto main = app.runtime().window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->url, "http://hostkit.localhost/index.html");
  EXPECT_EQ(app.runtime().window_labels().size(), 1u);

  // The setup hook made one tray icon and installed the shell's menu.
  ASSERT_EQ(app.runtime().trays().size(), 1u);
  EXPECT_EQ(app.runtime().trays()[0].icon.id, "kivo-tray");
  EXPECT_EQ(app.runtime().trays()[0].icon.tooltip, "Kivo");
  // The built-in picture, handed on as its PNG bytes.
  ASSERT_TRUE(app.runtime().trays()[0].icon.png);
  EXPECT_EQ(app.runtime().trays()[0].icon.png->width, 512u);
  EXPECT_EQ(app.runtime().trays()[0].icon.png->height, 512u);
  auto menu = app.runtime().app_menu();
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->find("new_chat"), nullptr);
  EXPECT_NE(menu->find("show_menu_bar"), nullptr);
  EXPECT_EQ(menu->find("open_debug_log"), nullptr);

  // No configuration file: defaults, nothing written.
  EXPECT_EQ(app.ok("get_bootstrap_state"),
            (nlohmann::json{{"server_url", "http://127.0.0.1:3000"}, {"config_exists", false}}));
  // Checked after the page call, so neither startup nor answering get_bootstrap_state may create
  // the file.
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_FALSE(app.state().debug);
  // exit_code_ starts at -1, so 0 shows that the loop really returned after request_exit(0).
  EXPECT_EQ(app.stop(), 0);
}

TEST_F(ShellTest, DebugModeReachesTheStateAndTheSetupHook) {
  ::testing::internal::CaptureStderr();
  ShellApp app({{std::string("kivo-desktop"), std::string("--debug")}, std::nullopt});
  // Stopping joins the loop thread, so its output is complete before the capture ends. The app
  // object lives on, and its state and menu can still be read.
  app.stop();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app.state().debug);
  auto menu = app.runtime().app_menu();
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->find("open_debug_log"), nullptr);
  EXPECT_NE(err.find("[KIVO DEBUG] Debug mode enabled\n"), std::string::npos) << err;
  EXPECT_NE(
      err.find("[KIVO DEBUG] Frontend logs: " + (config_dir() / "frontend_debug.log").string()),
      std::string::npos)
      << err;
  EXPECT_TRUE(fs::exists(config_dir() / "frontend_debug.log"));
}

TEST_F(ShellTest, EmptyDebugEnvironmentTurnsDebugModeOn) {
  // An empty string is still a present optional, unlike the nullopt used elsewhere: the variable
  // being set is what counts, not its text.
  ShellApp app({{std::string("kivo-desktop")}, std::string()});
  EXPECT_TRUE(app.state().debug);
}

TEST_F(ShellTest, AFailedManifestThreadExitsWith101BeforeAnyWindow) {
  bool runtime_made = false;
  ShellLaunch launch;
  launch.arguments = {std::string("kivo-desktop")};
  launch.read_debug_environment = [] { return std::optional<std::string>(); };
  launch.make_runtime = [&] {
    runtime_made = true;
    return std::make_unique<hostkit::headless::HeadlessRuntime>();
  };
  launch.build_context = [](manifest::EmbeddedAssetRecord, hostkit::GeneratedContext&) {
    throw std::runtime_error("broken description");
  };
  ::testing::internal::CaptureStderr();
  const int code = run_app(std::move(launch));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_FALSE(runtime_made);
  // The whole of stderr is compared, so the exception's own text, "broken description", must not
  // show up in it.
  EXPECT_EQ(err, "creating the generated application description failed\n");
}

TEST_F(ShellTest, LoadsAndRepairsTheConfigurationFileAtSetup) {
  write_file(config_file(), R"({"server_url":"http://10.0.0.5:3000","show_menu_bar":false})");
  ShellApp app;
  EXPECT_EQ(app.ok("get_bootstrap_state"),
            (nlohmann::json{{"server_url", "http://10.0.0.5:3000"}, {"config_exists", true}}));
  // The file written above holds no node_id, so the identity is made by the shell, and the next
  // check finds the same one saved to disk.
  const std::string node_id = app.ok("get_local_node_identity")["node_id"];
  EXPECT_TRUE(node_id.starts_with("desktop-node-")) << node_id;
  EXPECT_NE(read_file(config_file()).find(node_id), std::string::npos);
  // show_menu_bar false: main starts without a menu and the check item is unchecked.
  EXPECT_FALSE(app.runtime().window("main")->menu_visible);
  EXPECT_FALSE(app.runtime().app_menu()->find("show_menu_bar")->checked);
}

}  // namespace
}  // namespace kivo::testing
