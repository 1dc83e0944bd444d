/*
 * Drives the shell's extra app windows on the headless runtime, through the page command, the
 * window menu and the tray. A test writes a configuration file if it needs one, starts a ShellApp
 * and then compares the windows the runtime reports. The command has its window ready when it
 * answers, but menu and tray actions only start a task, so those tests wait for the new window to
 * gain focus. The remaining tests cover failures and which pages may call the window commands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <fmt/format.h>

#include "shell_app_fixture.h"
#include "src/commands/window_commands.h"
#include "src/windows/app_windows.h"

namespace kivo::testing {
namespace {

// Everything except "main" counts as an app window, so the tests can count new windows without
// knowing their generated labels.
std::vector<std::string> app_window_labels(ShellApp& app) {
  std::vector<std::string> labels;
  for (auto& label : app.runtime().window_labels()) {
    if (label != "main") labels.push_back(std::move(label));
  }
  return labels;
}

bool wait_until(const std::function<bool()>& done) {
  // A steady clock is not affected by changes to the system time. The condition is tested before
  // the deadline, so one that already holds succeeds at once, and the five seconds are spent only
  // on failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A native action that opens an app window; the task that builds it is not waited for by the
// action, so the test waits until the task's last step, the focus request, has landed. The
// new window's label, or "".
std::string opened_by(ShellApp& app, const std::function<void()>& action) {
  // Taken before the action runs, so that a window which already existed, focused or not, is never
  // mistaken for the new one.
  const auto before = app_window_labels(app);
  action();
  std::string opened;
  const bool done = wait_until([&] {
    for (const auto& label : app_window_labels(app)) {
      if (std::find(before.begin(), before.end(), label) != before.end()) continue;
      auto window = app.runtime().window(label);
      // A window that exists without focus is not accepted yet: its task has not finished, and the
      // next action could overlap with it.
      if (window && window->geometry.focused) opened = label;
    }
    return !opened.empty();
  });
  if (!done) ADD_FAILURE() << "no focused app window came";
  return opened;
}

std::string open_from_menu(ShellApp& app) {
  return opened_by(app, [&] { app.runtime().choose_menu_item("main", "new_window"); });
}

void start_with_config(const std::string& server_url, bool show_menu_bar) {
  // Has to run before the ShellApp is created, so that the application finds these settings when
  // it starts.
  write_file(
      config_file(),
      nlohmann::json{{"server_url", server_url}, {"node_id", "n"}, {"show_menu_bar", show_menu_bar}}
          .dump());
}

void expect_app_window(ShellApp& app, const std::string& label, const std::string& page) {
  // The label is "kivo-" and a random UUID in lower case: the third group begins with 4 for the
  // version, and the fourth with 8, 9, a or b for the variant. The expression is static, so it is
  // compiled only once.
  static const std::regex label_form(
      "kivo-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
      "[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(label, label_form)) << label;
  auto window = app.runtime().window(label);
  ASSERT_TRUE(window) << label;
  EXPECT_EQ(window->url, page);
  // The window must have been defined with an external address, not with a path inside the
  // application. The pointer is null for the other kind, hence the fatal check before it is used.
  const auto* url = std::get_if<hostkit::ExternalUrl>(&window->definition.url);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->url, page);
  EXPECT_EQ(window->title, "Kivo");
  EXPECT_EQ(window->definition.width, 1200);
  EXPECT_EQ(window->definition.height, 800);
  EXPECT_EQ(window->definition.min_width, 800);
  EXPECT_EQ(window->definition.min_height, 600);
  EXPECT_TRUE(window->definition.decorations);
  EXPECT_TRUE(window->definition.visible);
  // The application's default window icon, the one window "main" gets too.
  const auto& logo = app.handle().context().default_window_icon;
  // Without this check, a context that lacks an icon would make the comparison of the pixels below
  // read an empty optional.
  ASSERT_TRUE(logo.has_value());
  ASSERT_TRUE(window->icon.has_value()) << label;
  EXPECT_EQ(window->icon->width, 32u);
  EXPECT_EQ(window->icon->height, 32u);
  EXPECT_TRUE(std::ranges::equal(window->icon->rgba, logo->rgba)) << label;
}

TEST_F(ShellTest, NewWindowOpensWindowsOnTheServerUrlWithoutTakingFocus) {
  // The configured title is not used, and the page keeps the stored URL's path and query.
  write_file(config_file(), R"({"server_url":"HTTP://127.0.0.1:3000/base?q=1","node_id":"n",
                                "window_title":"Mine"})");
  ShellApp app;
  EXPECT_EQ(app.ok("new_window"), nullptr);
  EXPECT_EQ(app.ok("new_window"), nullptr);
  const auto labels = app_window_labels(app);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_NE(labels[0], labels[1]);
  for (const auto& label : labels) {
    // The stored address comes back in normal form, with "HTTP" in lower case, while its path and
    // query are kept.
    expect_app_window(app, label, "http://127.0.0.1:3000/base?q=1");
    EXPECT_FALSE(app.runtime().window(label)->geometry.focused) << label;
  }
}

TEST_F(ShellTest, TheMenuOpensAFocusedWindowPerActivation) {
  ShellApp app;
  const std::string first = open_from_menu(app);
  const std::string second = open_from_menu(app);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(app_window_labels(app).size(), 2u);
  // The default configuration's server is its root page.
  expect_app_window(app, first, "http://127.0.0.1:3000/");
  expect_app_window(app, second, "http://127.0.0.1:3000/");
}

TEST_F(ShellTest, WithoutWindowMainTheActionsThatShowItOpenAppWindows) {
  ShellApp app;
  ASSERT_EQ(app.ok("new_window"), nullptr);
  // Opened while "main" still exists. It keeps a window open after "main" is closed, and its menu
  // is needed for the last action below.
  const std::string first = app_window_labels(app).at(0);
  app.runtime().user_closes_window("main");
  ASSERT_FALSE(app.runtime().window("main"));
  auto& runtime = app.runtime();
  // Each of these normally brings up "main". The functions hold references to runtime and first,
  // so they must not outlive this test.
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"tray click", [&] { runtime.tray_icon_event("kivo-tray", {}); }},
      {"tray_open_app", [&] { runtime.choose_tray_item("kivo-tray", "tray_open_app"); }},
      {"tray_open_chat", [&] { runtime.choose_tray_item("kivo-tray", "tray_open_chat"); }},
      {"tray_open_credits", [&] { runtime.choose_tray_item("kivo-tray", "tray_open_credits"); }},
      {"open_credits", [&] { runtime.choose_menu_item(first, "open_credits"); }},
  };
  for (const auto& [name, action] : actions) {
    const std::string opened = opened_by(app, action);
    ASSERT_FALSE(opened.empty()) << name;
    expect_app_window(app, opened, "http://127.0.0.1:3000/");
  }
  // The actions for chat and credits must not steer an app window to another page. New windows
  // stay on the server's root page, and the ones already open are left alone.
  for (const auto& label : app_window_labels(app)) {
    EXPECT_TRUE(runtime.window(label)->navigations.empty()) << label;
  }
}

TEST_F(ShellTest, AppWindowsFollowTheMenuBarSetting) {
  for (const bool show : {true, false}) {
    // The fixture's set-up runs again for each round, before the new configuration is written and
    // the next application starts. The application of the previous round is gone by then, since it
    // lives inside the loop body.
    SetUp();
    start_with_config("http://127.0.0.1:3000", show);
    ShellApp app;
    EXPECT_EQ(app.ok("new_window"), nullptr);
    const std::string from_menu = open_from_menu(app);
    const auto labels = app_window_labels(app);
    ASSERT_EQ(labels.size(), 2u);
    ASSERT_FALSE(from_menu.empty());
    // Covers both ways of opening a window, the command and the menu, since each has to respect
    // the setting.
    for (const auto& label : labels) {
      EXPECT_EQ(app.runtime().window(label)->menu_visible, show) << label;
    }
  }
}

TEST_F(ShellTest, AnUnparsableServerUrlOpensNothing) {
  write_file(config_file(), R"({"server_url":"not a url","node_id":"n"})");
  ShellApp app;
  // The reason is taken from the URL parser itself, so the test fixes only the prefix and not the
  // parser's wording.
  const std::string reason = hostkit::url::Url::parse("not a url").error().description;
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(app.refused("new_window"), "Invalid URL: " + reason);
  // The menu's task reports nothing at all.
  ::testing::internal::CaptureStderr();
  // Called directly and not through the menu, so that its work falls between the start and the end
  // of the capture.
  open_app_window_task(app.handle(), "not a url");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(app_window_labels(app).empty());
}

TEST_F(ShellTest, AWindowTheFrameworkCannotBuildFailsOnlyTheCommand) {
  ShellApp app;
  // Makes the runtime refuse new windows after "main" has been created. The page command passes
  // the reason on to its caller, while the task stays silent, and neither leaves a window behind.
  app.runtime().refuse_window_creation("no display");
  EXPECT_EQ(app.refused("new_window"), "no display");
  ::testing::internal::CaptureStderr();
  open_app_window_task(app.handle(), "http://127.0.0.1:3000");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(app_window_labels(app).empty());
}

// The grants name only window "main": pages of app windows may call nothing, even on the
// public server whose pages "main" may serve.
TEST_F(ShellTest, WhichWindowsMayOpenWindowsAndDrag) {
  start_with_config("https://chat.kivo.ai", true);
  ShellApp app;
  EXPECT_EQ(app.ok("new_window"), nullptr);
  const auto labels = app_window_labels(app);
  ASSERT_EQ(labels.size(), 1u);
  const std::string& other = labels[0];
  struct Case {
    std::string window;
    const char* page;
    const char* command;
    bool allowed;
  };
  // The answer depends on window, page and command together. "main" may drag on the local and the
  // chat page, but may not open windows from the chat page. The other window is refused even on
  // the local page.
  const Case cases[] = {
      {"main", LOCAL_PAGE, "start_drag_window", true},
      {"main", CHAT_PAGE, "start_drag_window", true},
      {"main", CHAT_PAGE, "new_window", false},
      {"main", OTHER_PAGE, "start_drag_window", false},
      {other, CHAT_PAGE, "start_drag_window", false},
      {other, CHAT_PAGE, "new_window", false},
      {other, LOCAL_PAGE, "new_window", false},
  };
  for (const auto& c : cases) {
    app.runtime().load_page(c.window, c.page);
    auto answer = app.call_in(c.window, c.command);
    ASSERT_TRUE(answer) << c.window << " " << c.page << " " << c.command;
    EXPECT_EQ(answer->ok, c.allowed) << c.window << " " << c.page << " " << c.command;
    if (!c.allowed) {
      EXPECT_EQ(answer->value, fmt::format("Command {} not allowed by ACL", c.command))
          << c.window << " " << c.page;
    }
  }
  // Two of the rows above are allowed drags, and both are from "main". A higher count would mean
  // that a refused call had still reached the window.
  EXPECT_EQ(app.runtime().window("main")->drag_requests, 2);
  EXPECT_EQ(app.runtime().window(other)->drag_requests, 0);
  // Still only the window opened at the start, so none of the refused "new_window" calls had an
  // effect.
  EXPECT_EQ(app_window_labels(app).size(), 1u);
}

// The framework's text passes unchanged, with nothing of the shell's around it.
TEST_F(ShellTest, AFailedDragRequestAnswersTheFrameworkText) {
  ShellApp app;
  // A window handle can be made for a label that does not exist. The failure shows only when the
  // handle is used, here by the drag request.
  const auto result = start_drag_window(hostkit::Window(app.handle(), "gone"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "window not found: gone");
}

}  // namespace
}  // namespace kivo::testing
