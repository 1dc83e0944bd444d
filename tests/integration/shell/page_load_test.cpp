/*
 * Simulates page loads in the shell application on a test runtime and checks what they leave
 * behind: the recorded address and origin, the scripts evaluated in the web view, and the
 * visibility of the window's menu. Loads enter through the runtime, and the results are read back
 * from the shared application state, the list of scripts kept for each web view and the runtime's
 * windows. Scripts pile up in that list, so a test must note its length before a load and look
 * only at what follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/window_definition.h"
#include "shell_app_fixture.h"
#include "src/page_scripts/page_scripts.h"

namespace kivo::testing {
namespace {

using webview::LoadPhase;

// Hands out its own copy of the text, so a later load cannot change a value already taken. No
// value means that no page was recorded yet.
std::optional<std::string> recorded_url(ShellApp& app) {
  const auto& url = *app.state().current_page_url.read();
  if (!url) return std::nullopt;
  return std::string(url->href());
}

// The origin is held as a URL of its own: path, query and fragment are cut off and the text ends
// in a slash.
std::optional<std::string> recorded_origin(ShellApp& app) {
  const auto& origin = *app.state().current_page_origin.read();
  if (!origin) return std::nullopt;
  return std::string(origin->href());
}

// Has to return void, because ASSERT_TRUE leaves the function without a value. A failure ends only
// this helper, and the calling test goes on.
void open_extra_window(ShellApp& app, const std::string& label) {
  hostkit::WindowDefinition definition;
  definition.label = label;
  definition.url = hostkit::ExternalUrl{OTHER_PAGE};
  ASSERT_TRUE(app.handle().build_window(definition).has_value());
}

// The scripts a web view evaluated from `mark` on, by name; any other script by its text.
std::vector<std::string> scripts_since(ShellApp& app, const std::string& label, std::size_t mark) {
  // Texts are compared whole, so a script that differs in one character is reported by its full
  // text and fails the comparison of names.
  const std::pair<std::string_view, const char*> names[] = {
      {page_scripts::chat_link_intercept_script(), "link"},
      {page_scripts::waiting_on_verification_patch_script(), "verification"},
      {page_scripts::connectivity_overlay_script(), "overlay"},
      {page_scripts::console_capture_script(), "console"},
      {page_scripts::menu_key_handler_script(), "alt"},
  };
  std::vector<std::string> seen;
  const auto scripts = app.runtime().scripts(label);
  // Order and repeats are kept, so a script evaluated twice or out of turn shows up.
  for (std::size_t i = mark; i < scripts.size(); ++i) {
    std::string name = scripts[i];
    for (const auto& [text, short_name] : names) {
      if (scripts[i] == text) name = short_name;
    }
    seen.push_back(name);
  }
  return seen;
}

TEST_F(ShellTest, PageLoadRecordsTheWholeAddressAndItsOrigin) {
  struct Case {
    const char* address;
    const char* url;
    const char* origin;
  };
  // The second case is normalized by parsing: scheme and host become lower case and port 443 goes,
  // being the default of https. Ports 3000 and 8443 are no defaults of their schemes and stay, in
  // the origin too.
  const Case cases[] = {
      {"http://127.0.0.1:3000/app/chat?chatId=7&tab=2#msg-3",
       "http://127.0.0.1:3000/app/chat?chatId=7&tab=2#msg-3", "http://127.0.0.1:3000/"},
      {"HTTPS://Chat.Kivo.AI:443/app?chatId=1", "https://chat.kivo.ai/app?chatId=1",
       "https://chat.kivo.ai/"},
      {"https://example.com:8443/a/b/?q#top", "https://example.com:8443/a/b/?q#top",
       "https://example.com:8443/"},
      {"hostkit://localhost/index.html?x=1", "hostkit://localhost/index.html?x=1",
       "hostkit://localhost/"},
  };
  ShellApp app;
  EXPECT_EQ(recorded_url(app), std::nullopt);
  EXPECT_EQ(recorded_origin(app), std::nullopt);
  for (const Case& c : cases) {
    // The Started phase alone must set the record; no Finished follows here.
    app.runtime().load_phase("main", LoadPhase::Started, c.address);
    EXPECT_EQ(recorded_url(app), c.url) << c.address;
    EXPECT_EQ(recorded_origin(app), c.origin) << c.address;
  }
}

TEST_F(ShellTest, LatestParsablePageLoadOfAnyWindowIsRecorded) {
  ShellApp app;
  app.show_page(CHAT_PAGE);
  open_extra_window(app, "extra");
  app.runtime().load_page("extra", "https://example.com/docs?page=2");
  // There is one record for the application, not one per window, so this load in extra replaces
  // the chat page shown in main.
  EXPECT_EQ(recorded_url(app), "https://example.com/docs?page=2");
  EXPECT_EQ(recorded_origin(app), "https://example.com/");

  // An address that does not parse keeps the earlier record; the scripts still go in.
  const std::size_t mark = app.runtime().scripts("main").size();
  app.runtime().load_phase("main", LoadPhase::Finished, "not an address");
  EXPECT_EQ(recorded_url(app), "https://example.com/docs?page=2");
  EXPECT_EQ(recorded_origin(app), "https://example.com/");
  EXPECT_EQ(scripts_since(app, "main", mark),
            (std::vector<std::string>{"link", "verification", "overlay", "alt"}));
}

TEST_F(ShellTest, PageScriptsFollowThePhaseAndTheDebugMode) {
  struct Case {
    bool debug;
    LoadPhase phase;
    std::vector<std::string> scripts;
  };
  // Only overlay depends on the phase and only console on the debug mode; the other three go in
  // for all four combinations. The order counts as well.
  const Case cases[] = {
      {false, LoadPhase::Started, {"link", "verification", "alt"}},
      {false, LoadPhase::Finished, {"link", "verification", "overlay", "alt"}},
      {true, LoadPhase::Started, {"link", "verification", "console", "alt"}},
      {true, LoadPhase::Finished, {"link", "verification", "overlay", "console", "alt"}},
  };
  // The debug mode is fixed by the launch arguments, so each mode needs an application of its own.
  for (bool debug : {false, true}) {
    LaunchOptions options;
    if (debug) options.arguments.emplace_back(std::string("--debug"));
    ShellApp app(options);
    open_extra_window(app, "extra");
    for (const Case& c : cases) {
      if (c.debug != debug) continue;
      // Every web view gets the scripts, the start page and any remote page alike.
      for (const char* label : {"main", "extra"}) {
        for (const char* page : {LOCAL_PAGE, CHAT_PAGE, OTHER_PAGE}) {
          const std::size_t mark = app.runtime().scripts(label).size();
          app.runtime().load_phase(label, c.phase, page);
          EXPECT_EQ(scripts_since(app, label, mark), c.scripts)
              << "debug " << debug << ", finished " << (c.phase == LoadPhase::Finished) << ", "
              << label << ", " << page;
        }
      }
    }
  }
}

TEST_F(ShellTest, PageLoadHidesTheMenuOfItsWindowOnlyWhenTheSettingIsOff) {
  struct Case {
    bool show_menu_bar;
    bool visible_before;
    bool visible_after;
  };
  const Case cases[] = {
      {false, true, false},
      {true, false, false},  // never shows a menu that something else hid
      {true, true, true},
  };
  ShellApp app;
  open_extra_window(app, "extra");
  for (const Case& c : cases) {
    // Changed while the application runs, so the load has to read the current setting and not one
    // remembered from the launch.
    app.state().config.write()->show_menu_bar = c.show_menu_bar;
    for (const char* label : {"main", "extra"}) {
      const auto window = app.handle().get_window(label);
      ASSERT_TRUE(window);
      // Sets the starting state outright, since the case before may have left the opposite: the
      // second ends with a hidden menu and the third needs a visible one.
      ASSERT_TRUE(c.visible_before ? window->show_menu() : window->hide_menu());
      const std::string other = std::string(label) == "main" ? "extra" : "main";
      // The other menu may be shown or hidden by now, depending on earlier rounds, so its state is
      // noted instead of assumed.
      const bool other_before = app.runtime().window(other)->menu_visible;

      app.runtime().load_phase(label, LoadPhase::Started, CHAT_PAGE);
      EXPECT_EQ(app.runtime().window(label)->menu_visible, c.visible_after)
          << label << ", show_menu_bar " << c.show_menu_bar;
      // Only the window that shows the page is touched.
      EXPECT_EQ(app.runtime().window(other)->menu_visible, other_before) << label;
    }
  }
}

}  // namespace
}  // namespace kivo::testing
