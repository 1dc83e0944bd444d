// The built-in plugins on the headless runtime: page calls through the real protocol and gate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "base/uuid.h"
#include "framework/plugins/dialog/dialog_plugin.h"
#include "framework/plugins/os/os_plugin.h"
#include "framework/plugins/shell/shell_plugin.h"
#include "framework/plugins/window_state/window_state_file.h"
#include "framework/plugins/window_state/window_state_plugin.h"
#include "tests/integration/core/headless_app_fixture.h"

namespace hostkit::testing {
namespace {

using plugins::WindowState;

// The grants shared by the dialog, shell and os tests. Only "plugin:shell|open" is granted with
// Ctx::Both, so it is the one call that a page of the public server may make. "plugin:os|nope" is
// granted although the plugin does not know it, so that the plugin and not the gate has to answer.
// "plugin:os|version" must stay out, because the gate test needs a command without a grant.
const std::vector<std::pair<std::string, Ctx>> PLUGIN_KEYS = {
    {"plugin:dialog|message", Ctx::Local}, {"plugin:dialog|open", Ctx::Local},
    {"plugin:dialog|save", Ctx::Local},    {"plugin:shell|open", Ctx::Both},
    {"plugin:os|platform", Ctx::Local},    {"plugin:os|arch", Ctx::Local},
    {"plugin:os|hostname", Ctx::Local},    {"plugin:os|nope", Ctx::Local},
};

AppBuilder builtin_plugins() {
  AppBuilder builder;
  builder.plugin(plugins::dialog_plugin());
  builder.plugin(plugins::shell_plugin());
  builder.plugin(plugins::os_plugin());
  return builder;
}

// The argument becomes the "shell" entry of the plugin settings. A null leaves the entry out
// altogether, which is a different case from an entry that is present with "open" set to false.
GeneratedContext plugin_context(nlohmann::json shell_settings = {{"open", true}}) {
  GeneratedContext context = make_context(make_grants(PLUGIN_KEYS));
  if (!shell_settings.is_null()) context.config.plugins["shell"] = std::move(shell_settings);
  return context;
}

TEST(DialogPlugin, MessageBoxRunsOffTheUiThreadAndAnswersTheChoice) {
  HeadlessApp app(builtin_plugins(), plugin_context());
  // One answer function serves both calls below: a YesNo box gets true, a box with other buttons
  // gets false. The differing answers therefore show that the button choice of each call reached
  // the runtime.
  app.runtime().answer_message_boxes(
      [](const MessageBoxOptions& options) { return options.buttons == MessageButtons::YesNo; });

  auto yes = app.call(
      "main", "plugin:dialog|message",
      {{"message", "Delete?"}, {"title", "Kivo"}, {"kind", "warning"}, {"buttons", "YesNo"}});
  ASSERT_TRUE(yes && yes->ok);
  EXPECT_EQ(yes->value, true);
  // Only the message is given here. The checks on boxes[1] pin what the omitted arguments fall
  // back to: level Info and a single Ok button.
  auto ok_only = app.call("main", "plugin:dialog|message", {{"message", "Done"}});
  ASSERT_TRUE(ok_only && ok_only->ok);
  EXPECT_EQ(ok_only->value, false);

  const auto boxes = app.runtime().message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Delete?");
  EXPECT_EQ(boxes[0].title, "Kivo");
  EXPECT_EQ(boxes[0].level, MessageLevel::Warning);
  // The payload names no window. The parent is the window whose page made the call.
  EXPECT_EQ(boxes[0].parent_window, "main");
  EXPECT_EQ(boxes[1].level, MessageLevel::Info);
  EXPECT_EQ(boxes[1].buttons, MessageButtons::Ok);
}

TEST(DialogPlugin, BadArgumentsAreRejectedWithoutShowingABox) {
  HeadlessApp app(builtin_plugins(), plugin_context());
  // Each payload breaks one argument and leaves the others valid or absent. The expected text is
  // looked for anywhere in the answer, so wording around it may change without breaking the test.
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nlohmann::json::object(), "missing required key message"},
      {{{"message", 5}}, "invalid args `message`"},
      {{{"message", "x"}, {"kind", "loud"}}, "invalid args `kind`"},
      {{{"message", "x"}, {"buttons", "Maybe"}}, "invalid args `buttons`"},
  };
  for (const auto& [payload, expected] : cases) {
    auto answer = app.call("main", "plugin:dialog|message", payload);
    ASSERT_TRUE(answer) << payload.dump();
    EXPECT_FALSE(answer->ok) << payload.dump();
    EXPECT_NE(answer->value.get<std::string>().find(expected), std::string::npos)
        << payload.dump() << " -> " << answer->value.dump();
  }
  // Counted once after all the cases: a payload that was refused only after its box had been shown
  // would leave an entry here.
  EXPECT_TRUE(app.runtime().message_boxes().empty());
}

TEST(DialogPlugin, FolderPickAnswersThroughItsCompletion) {
  HeadlessApp app(builtin_plugins(), plugin_context());
  // The dialog title acts as the switch between the two outcomes: "cancel" plays a user who
  // dismisses the dialog, and other titles yield one fixed folder.
  app.runtime().answer_folder_dialogs(
      [](const FolderDialogOptions& options) -> std::optional<FileLocation> {
        if (options.title == "cancel") return std::nullopt;
        return FilePathLocation{"/home/user/projects"};
      });

  auto chosen = app.call(
      "main", "plugin:dialog|open",
      {{"options", {{"directory", true}, {"title", "Pick"}, {"defaultPath", "/home/user"}}}});
  ASSERT_TRUE(chosen && chosen->ok);
  EXPECT_EQ(chosen->value, "/home/user/projects");
  // With "multiple" set, the page gets an array even for a single folder, so the same path that
  // came back as plain text above is now wrapped in a list.
  auto several = app.call("main", "plugin:dialog|open",
                          {{"options", {{"directory", true}, {"multiple", true}}}});
  ASSERT_TRUE(several && several->ok);
  EXPECT_EQ(several->value, nlohmann::json::array({"/home/user/projects"}));
  // A dismissed dialog is a successful call with a null value, not an error, so a page must test
  // the value and not only the outcome.
  auto cancelled = app.call("main", "plugin:dialog|open",
                            {{"options", {{"directory", true}, {"title", "cancel"}}}});
  ASSERT_TRUE(cancelled && cancelled->ok);
  EXPECT_TRUE(cancelled->value.is_null());

  const auto dialogs = app.runtime().folder_dialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].title, "Pick");
  EXPECT_EQ(dialogs[0].directory, "/home/user");
  EXPECT_EQ(dialogs[0].parent_window, "main");

  // The grant covers this command, so the refusal comes from the plugin: it picks folders only.
  // The count at the end of the test stays at 3, which shows that neither this call nor the save
  // call reached the runtime's folder dialog.
  auto file = app.call("main", "plugin:dialog|open", {{"options", {{"directory", false}}}});
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->ok);
  EXPECT_EQ(file->value, "file open dialogs are not supported");
  auto save = app.call("main", "plugin:dialog|save");
  ASSERT_TRUE(save);
  EXPECT_EQ(save->value, "save dialogs are not supported");
  EXPECT_EQ(app.runtime().folder_dialogs().size(), 3u);
}

TEST(ShellPlugin, PageOpenChecksTheTargetPattern) {
  HeadlessApp app(builtin_plugins(), plugin_context());
  struct Case {
    std::string target;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"https://kivo.ai/docs", true}, {"http://example.com/", true}, {"mailto:help@kivo.ai", true},
      {"tel:5551234", true},          {"file:///etc/passwd", false}, {"https://", false},
      {"javascript:alert(1)", false}, {"/usr/bin/xterm", false},     {"https:// kivo.ai", false},
      {"smb://host/share", false},
  };
  // Collects the accepted targets in call order. Comparing the whole list with the runtime's
  // record catches a refused target that was opened anyway, as well as a missing, repeated or
  // altered one.
  std::vector<std::string> expected_opened;
  for (const auto& c : cases) {
    auto answer = app.call("main", "plugin:shell|open", {{"path", c.target}});
    ASSERT_TRUE(answer) << c.target;
    EXPECT_EQ(answer->ok, c.opened) << c.target << " -> " << answer->value.dump();
    if (c.opened) {
      EXPECT_TRUE(answer->value.is_null());
      expected_opened.push_back(c.target);
    }
  }
  EXPECT_EQ(app.runtime().opened_targets(), expected_opened);

  // The address itself would pass the pattern, so it is the "with" argument, a program chosen by
  // the page, that causes the refusal. The list of opened targets must not grow.
  auto with = app.call("main", "plugin:shell|open",
                       {{"path", "https://kivo.ai/"}, {"with", "/usr/bin/xterm"}});
  ASSERT_TRUE(with);
  EXPECT_FALSE(with->ok);
  EXPECT_EQ(app.runtime().opened_targets(), expected_opened);
}

TEST(ShellPlugin, WithoutTheSettingsEntryPagesOpenNothingButNativeCodeCan) {
  // The null settings keep the "shell" entry out of the configuration. The command is still
  // granted, so the call gets past the gate and is refused by the plugin's own check.
  HeadlessApp app(builtin_plugins(), plugin_context(nullptr));
  auto answer = app.call("main", "plugin:shell|open", {{"path", "https://kivo.ai/"}});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_TRUE(app.runtime().opened_targets().empty());

  // Native code is not held to the pattern for pages: this file address is opened although the
  // plugin has no pattern at all, and a page would be refused it even under the default one.
  ASSERT_TRUE(plugins::shell_open(app.handle(), "file:///home/user/log.txt"));
  EXPECT_EQ(app.runtime().opened_targets(), std::vector<std::string>{"file:///home/user/log.txt"});
}

TEST(ShellPlugin, ABadPatternInTheSettingsStopsTheBuild) {
  AppBuilder builder = builtin_plugins();
  // Builds directly instead of through HeadlessApp, so that the error can be read. A pattern that
  // does not compile has to surface here, before a page can make a call, and the message has to
  // name the plugin concerned.
  auto built = builder.build(plugin_context({{"open", "(unclosed"}}),
                             std::make_unique<headless::HeadlessRuntime>());
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find("shell"), std::string::npos) << built.error();
}

TEST(BuiltinPlugins, TheGateComesBeforeThePlugin) {
  HeadlessApp app(builtin_plugins(), plugin_context());
  // Local-only grant: the public server's page may not ask for a folder.
  app.runtime().load_page("main", PUBLIC_PAGE);
  auto refused = app.call("main", "plugin:dialog|open", {{"options", {{"directory", true}}}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  // This is the gate's wording. Together with the empty dialog list it shows that the call was
  // stopped before the plugin acted on it.
  EXPECT_EQ(refused->value, "Command plugin:dialog|open not allowed by ACL");
  EXPECT_TRUE(app.runtime().folder_dialogs().empty());
  // Granted to the public server too.
  auto opened = app.call("main", "plugin:shell|open", {{"path", "https://kivo.ai/"}});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->ok) << opened->value.dump();
  // Not granted at all.
  app.runtime().load_page("main", LOCAL_PAGE);
  // The local page is loaded again first, so the kind of page cannot be the reason for the
  // refusal. What remains is the missing entry in PLUGIN_KEYS.
  auto version = app.call("main", "plugin:os|version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->value, "Command plugin:os|version not allowed by ACL");
}

TEST(OsPlugin, QueriesAnswerTextAndUnknownOnesAreNotFound) {
  HeadlessApp app(builtin_plugins(), plugin_context());
  // The architecture depends on the machine that runs the test, so for these two only a non-empty
  // text is required. The platform name is then checked exactly, per build target.
  for (const char* command : {"plugin:os|platform", "plugin:os|arch"}) {
    auto answer = app.call("main", command);
    ASSERT_TRUE(answer && answer->ok) << command;
    ASSERT_TRUE(answer->value.is_string()) << command;
    EXPECT_FALSE(answer->value.get<std::string>().empty()) << command;
  }
  auto platform = app.call("main", "plugin:os|platform");
#ifdef _WIN32
  EXPECT_EQ(platform->value, "windows");
#else
  EXPECT_EQ(platform->value, "linux");
#endif
  auto host = app.call("main", "plugin:os|hostname");
  ASSERT_TRUE(host && host->ok);
  // A null is accepted too, so the test does not depend on the machine having a host name that can
  // be read.
  EXPECT_TRUE(host->value.is_string() || host->value.is_null());
  // This name is granted, so it passes the gate and the plugin has to turn it down. "not found" is
  // thus a different answer from "not allowed by ACL", which a command without a grant gets.
  auto unknown = app.call("main", "plugin:os|nope");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->ok);
  EXPECT_EQ(unknown->value, "Command plugin:os|nope not found");
}

// --- window state ---------------------------------------------------------------------------

class WindowStatePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test runs on the same machine, even parallel ones, out of each
    // other's folders.
    base_ = std::filesystem::temp_directory_path() /
            ("kivo-window-state-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(base_);
  }
  void TearDown() override {
    // The overload with an error code does not throw for file system errors, so a folder that
    // cannot be removed does not fail a test that has otherwise passed.
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  AppBuilder builder() {
    AppBuilder builder;
    plugins::WindowStateOptions options;
    // Puts the state file under the test's own folder, where file() looks for it, and not under
    // the user's configuration folder.
    options.config_base = base_;
    builder.plugin(plugins::window_state_plugin(options));
    return builder;
  }
  GeneratedContext context(bool with_second) {
    GeneratedContext context =
        make_context(make_grants({{"plugin:window-state|filename", Ctx::Local},
                                  {"plugin:window-state|save_window_state", Ctx::Local},
                                  {"plugin:window-state|restore_state", Ctx::Local}}));
    // A known starting size, 800 by 600, lets the tests tell a restored or remembered size from
    // the configured one. The values that move() applies differ from it for the same reason.
    context.config.windows[0].width = 800;
    context.config.windows[0].height = 600;
    if (with_second) {
      WindowDefinition second;
      second.label = "second";
      second.url = AppPath{"index.html"};
      second.width = 400;
      second.height = 300;
      context.config.windows.push_back(second);
    }
    return context;
  }
  std::filesystem::path file() const {
    // The identifier has to be the one the application context carries. With another one, saved()
    // would look in the wrong folder, find no file and return an empty map.
    return plugins::window_state_file_path(base_, "ai.kivo.chat");
  }
  // A file that cannot be read is recorded as a test failure and yields an empty map. A missing
  // file gives an empty map without a failure, which is why callers assert that their label is
  // present before they look at its values.
  plugins::WindowStateMap saved() const {
    auto loaded = plugins::load_window_states(file());
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    return loaded ? *loaded : plugins::WindowStateMap{};
  }
  static void move(HeadlessApp& app, const std::string& label, int x, int y, unsigned width,
                   unsigned height) {
    auto window = app.handle().get_window(label);
    ASSERT_TRUE(window);
    // Starts from the window's current geometry and changes only position and size, so flags such
    // as maximized and visible keep their values. A failed assertion ends this helper but not the
    // calling test.
    auto geometry = window->geometry();
    ASSERT_TRUE(geometry);
    geometry->x = x;
    geometry->y = y;
    geometry->width = width;
    geometry->height = height;
    ASSERT_TRUE(window->apply_geometry(*geometry));
  }

  std::filesystem::path base_;
};

TEST_F(WindowStatePluginTest, SavedAtExitAndRestoredOnCreation) {
  {
    HeadlessApp app(builder(), context(false));
    move(app, "main", 120, 80, 1024, 700);
    // Stopping the application is what writes the file. The enclosing block also ends the first
    // application before a second one starts on the same folder.
    EXPECT_EQ(app.stop(), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(file()));
  auto states = saved();
  ASSERT_TRUE(states.contains("main"));
  // The values are width, height, x and y, then the flags, of which maximized comes first and
  // fullscreen last. Note that move() takes the position before the size.
  EXPECT_EQ(states["main"], (WindowState{1024, 700, 120, 80, false, true, true, false}));

  // The configuration still says 800 by 600, so a width of 1024 can only have come from the saved
  // file.
  HeadlessApp again(builder(), context(false));
  auto record = again.runtime().window("main");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->geometry.x, 120);
  EXPECT_EQ(record->geometry.y, 80);
  EXPECT_EQ(record->geometry.width, 1024u);
  EXPECT_EQ(record->geometry.height, 700u);
}

TEST_F(WindowStatePluginTest, AWindowClosedBeforeTheEndKeepsItsLastGeometry) {
  HeadlessApp app(builder(), context(true));
  move(app, "second", 300, 200, 640, 480);
  app.runtime().user_closes_window("second");
  // Lets the runtime finish handling the close before the next line checks that the window is
  // gone.
  app.runtime().sync();
  // From here on there is no window left to ask for its geometry. The values found in the file
  // after the stop must have been remembered when the window closed or earlier.
  ASSERT_FALSE(app.runtime().window("second"));
  EXPECT_EQ(app.stop(), 0);

  auto states = saved();
  ASSERT_TRUE(states.contains("second"));
  EXPECT_EQ(states["second"].x, 300);
  EXPECT_EQ(states["second"].y, 200);
  EXPECT_EQ(states["second"].width, 640u);
  EXPECT_EQ(states["second"].height, 480u);
}

TEST_F(WindowStatePluginTest, ClosingTheLastWindowSavesItsStateAndEndsTheLoop) {
  HeadlessApp app(builder(), context(false));
  move(app, "main", 10, 20, 900, 650);
  // This is the only window, so closing it also ends the loop. The state still has to reach the
  // file, although the window is gone by then.
  app.runtime().user_closes_window("main");
  EXPECT_EQ(app.stop(), 0);

  auto states = saved();
  ASSERT_TRUE(states.contains("main"));
  EXPECT_EQ(states["main"], (WindowState{900, 650, 10, 20, false, true, true, false}));
}

TEST_F(WindowStatePluginTest, PageCommandsSaveAndRestoreOnRequest) {
  HeadlessApp app(builder(), context(false));
  auto name = app.call("main", "plugin:window-state|filename");
  ASSERT_TRUE(name && name->ok);
  EXPECT_EQ(name->value, ".window-state.json");

  // Position and size both change here, but only the position is saved. The stored width therefore
  // stays at the 800 the window started with, while the window itself is 1000 wide.
  move(app, "main", 50, 60, 1000, 500);
  auto stored = app.call("main", "plugin:window-state|save_window_state",
                         {{"flags", plugins::STATE_POSITION}});
  ASSERT_TRUE(stored && stored->ok) << (stored ? stored->value.dump() : "no answer");
  auto states = saved();
  ASSERT_TRUE(states.contains("main"));
  EXPECT_EQ(states["main"].x, 50);
  EXPECT_EQ(states["main"].y, 60);
  EXPECT_EQ(states["main"].width, 800u);  // the size was not asked for

  // Moves the window away so that the restore has something to undo. Afterwards x is back at the
  // stored 50, while the width is still 1000 and not the stored 800, because only the position was
  // asked for.
  move(app, "main", 0, 0, 1000, 500);
  auto restored = app.call("main", "plugin:window-state|restore_state",
                           {{"label", "main"}, {"flags", plugins::STATE_POSITION}});
  ASSERT_TRUE(restored && restored->ok) << (restored ? restored->value.dump() : "no answer");
  auto record = app.runtime().window("main");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->geometry.x, 50);
  EXPECT_EQ(record->geometry.width, 1000u);

  // Two refusals that must come back as errors: a label that belongs to no window, and flags given
  // as text where a number is expected.
  auto missing = app.call("main", "plugin:window-state|restore_state",
                          {{"label", "other"}, {"flags", plugins::STATE_ALL}});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok);
  auto bad = app.call("main", "plugin:window-state|save_window_state", {{"flags", "all"}});
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->ok);
}

TEST_F(WindowStatePluginTest, StaleTemporariesGoAtStartAndSavesLeaveNone) {
  // The application has not run yet, so the folder must be made by hand before the temporary files
  // can be placed in it.
  std::filesystem::create_directories(file().parent_path());
  // Makes a file named like the temporary file of a save and sets its time back by the given age.
  // The time is set after the write, since writing would make the file look new again.
  const auto temporary = [&](std::chrono::seconds age) {
    const auto path =
        file().parent_path() / ("..window-state.json." + base::new_uuid_v4() + ".tmp");
    std::ofstream(path) << "{";
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
    return path;
  };
  // The two ages lie on either side of the limit: a file 120 seconds old is removed at start, one
  // that is a second old is kept.
  const auto stale = temporary(std::chrono::seconds(120));
  const auto young = temporary(std::chrono::seconds(1));
  {
    HeadlessApp app(builder(), context(false));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(young));  // perhaps another instance's save in flight
    // Removed by hand, because the application rightly leaves it alone and the listing below must
    // show only what the application's own save left behind.
    std::filesystem::remove(young);
    EXPECT_EQ(app.stop(), 0);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{".window-state.json"});
}

// Without HOME and XDG_CONFIG_HOME (and, for the superuser, under an account the system does
// not know, so that no home folder can be found at all) the program still starts: the
// window states are simply not kept.
TEST(WindowStatePluginWithoutHome, TheAppStartsAndRunsWithoutKeepingStates) {
#ifdef _WIN32
  GTEST_SKIP() << "the home folder is a Linux matter";
#else
  // In this style the child process runs the test program afresh up to this statement instead of
  // continuing from a bare fork, which matters when the parent may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The body runs in a child process, so the changed environment and user id do not reach the
  // other tests. Success takes two things: exit code 0, and the notice about states not being kept
  // on standard error.
  EXPECT_EXIT(
      {
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        if (::geteuid() == 0 && ::setuid(54321) != 0) std::_Exit(3);
        if (::getpwuid(::getuid()) != nullptr) std::_Exit(4);
        AppBuilder builder;
        builder.plugin(plugins::window_state_plugin({}));
        try {
          // std::_Exit ends the child at once, without running destructors or exit handlers. A
          // stop that returns something other than 0 becomes code 5, which sets it apart from the
          // other failures.
          HeadlessApp app(std::move(builder), make_context(make_grants({})));
          std::_Exit(app.stop() == 0 ? 0 : 5);
        } catch (const std::exception& error) {
          // A start that throws is printed and ends with code 6, so the reason shows up in the
          // death test's output.
          std::fprintf(stderr, "%s\n", error.what());
          std::_Exit(6);
        }
      },
      ::testing::ExitedWithCode(0), "window states are not kept");
#endif
}

}  // namespace
}  // namespace hostkit::testing
