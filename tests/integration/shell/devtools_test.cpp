// The developer tools through the shell: open by themselves in debug mode, switched by the
// Debug menu and by pages' toggle command; refused to windows made outside debug mode.
#include <gtest/gtest.h>

#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

bool devtools_open(ShellApp& app, const std::string& label) {
  app.runtime().sync();
  return app.runtime().window(label)->devtools_open;
}

TEST_F(ShellTest, InDebugModeTheyOpenAtStartAndTheMenuAndPagesToggleThem) {
  ShellApp app({{std::string("kivo-desktop"), std::string("--debug")}, std::nullopt});
  EXPECT_TRUE(devtools_open(app, "main"));
  app.runtime().choose_menu_item("main", "toggle_devtools");
  EXPECT_FALSE(devtools_open(app, "main"));
  app.runtime().choose_menu_item("main", "toggle_devtools");
  EXPECT_TRUE(devtools_open(app, "main"));
  // Both the built-in pages and the public server's are granted the command.
  for (const char* page : {LOCAL_PAGE, CHAT_PAGE}) {
    app.show_page(page);
    const bool before = devtools_open(app, "main");
    EXPECT_EQ(app.ok("plugin:webview|internal_toggle_devtools"), nullptr) << page;
    EXPECT_NE(devtools_open(app, "main"), before) << page;
  }
}

TEST_F(ShellTest, OutsideDebugModeNothingOpensThemAndThePageIsTold) {
  ShellApp app;
  EXPECT_FALSE(devtools_open(app, "main"));
  app.runtime().choose_menu_item("main", "toggle_devtools");
  EXPECT_FALSE(devtools_open(app, "main"));
  app.show_page(CHAT_PAGE);
  EXPECT_EQ(app.refused("plugin:webview|internal_toggle_devtools"),
            "developer tools are not enabled for the web view `main`");
  EXPECT_FALSE(devtools_open(app, "main"));
}

}  // namespace
}  // namespace kivo::testing
