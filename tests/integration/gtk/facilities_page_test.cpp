// The framework's facilities called from a page in a real web view on the GTK runtime, through
// the application's own grants (the gate admits the local pages in window "main"): one or two
// commands of each facility, as a web developer writes them with the page API.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/core/app.h"
#include "framework/core/app_handle.h"
#include "framework/runtime/gtk/gtk_runtime.h"
#include "manifest/resolved_grants.h"
#include "page_fixture.h"
#include "tests/support/png_writer.h"

namespace hostkit::gtk {
namespace {

// The page reports each answer (or rejection text) through the "report" command.
constexpr const char* PAGE_SCRIPT = R"JS(
(async function () {
  const api = window.__HOSTKIT__;
  const report = (name, value) => api.core.invoke('report', { name: name, value: value });
  const attempt = async (name, action) => {
    try {
      await report(name, await action());
    } catch (error) {
      await report(name, 'rejected: ' + String(error));
    }
  };
  await attempt('join', () => api.path.join('a', '', 'b/../c'));
  await attempt('appConfigDir', () => api.path.appConfigDir());
  await attempt('extname', () => api.path.extname('/x/archive.tar.gz'));
  await attempt('noBasename', () => api.path.basename('/'));

  const pixels = await api.image.Image.new(new Uint8Array([255, 0, 0, 255, 0, 255, 0, 128]), 2, 1);
  await attempt('newSize', () => pixels.size());
  await attempt('newRgba', async () => Array.from(await pixels.rgba()));
  const png = await api.image.Image.fromBytes(new Uint8Array(PNG_BYTES));
  await attempt('pngSize', () => png.size());
  await attempt('pngRgba', async () => Array.from(await png.rgba()));
  await attempt('close', () => png.close());
  await attempt('closedSize', () => png.size());

  const current = api.window.getCurrentWindow();
  await attempt('title', () => current.title());
  await attempt('resizable', () => current.isResizable());
  await attempt('closable', () => current.isClosable());
  await attempt('theme', () => current.theme());
  await attempt('monitor', () => current.currentMonitor());
  await attempt('monitors', () => api.window.availableMonitors());
  await attempt('cursor', () => api.window.cursorPosition());
  await attempt('scene', () => current.sceneIdentifier());
  await attempt('innerSize', () => current.innerSize());
  await attempt('webviewPosition', () => api.webview.getCurrentWebview().position());
  await attempt('webviewSize', () => api.webview.getCurrentWebview().size());
  await attempt('bundleType', () => api.app.getBundleType());
  await attempt('startDragging', () => current.startDragging());
  await report('done', true);
})();
)JS";

// Starts from the shared page context, then sets the title that the page will read back and
// replaces the authority with one built from the application's grants.
GeneratedContext facilities_context(const std::string& page_script) {
  GeneratedContext context = testing::page_context(page_script, {});
  context.config.windows.front().title = "Facilities";
  // The application's grants, and the test's own report command for window "main".
  ResolvedGrants grants = kivo::manifest::build_resolved_grants();
  // merge adds only keys that are not there yet, so the test's own command cannot replace one of
  // the application's grants.
  grants.allowed.merge(testing::local_grants({"report"}).allowed);
  context.authority = RuntimeAuthority({}, std::move(grants));
  return context;
}

TEST(FacilitiesPage, EachFacilityAnswersAPageThroughTheApplicationsGrants) {
  // One column of three pixels with alpha 255, 0 and 128. The fully transparent pixel still has
  // colour values, which would be lost if the colours were multiplied by alpha on the way.
  const std::vector<std::uint8_t> pixels = {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 128};
  std::string script = PAGE_SCRIPT;
  // Puts the encoded image in place of the nine characters of PNG_BYTES. A JSON array of numbers
  // is also a valid JavaScript array, so the script needs no decoding step.
  script.replace(script.find("PNG_BYTES"), 9,
                 nlohmann::json(kivo::testing::encode_png(pixels, 1, 3)).dump());

  // The handler fills this map by reference while the loop runs, so it is declared before the app
  // and read only after the run has ended.
  std::map<std::string, nlohmann::json> reports;
  GtkRuntime* runtime = nullptr;
  AppBuilder builder;
  builder.invoke_handler([&](Invoke& invoke) {
    const auto name = testing::take_report(invoke, reports);
    // No name means that the call was not a report, and false leaves it unhandled.
    if (!name) return false;
    // The script sends "done" last. Closing the only window then ends the loop with code 0.
    if (*name == "done") (void)invoke.calling_window().close();
    return true;
  });
  // A menu bar above the web view.
  builder.setup([](const AppHandle& app) -> std::expected<void, std::string> {
    return app.set_menu(Menu{{MenuEntry::submenu("File", {MenuEntry::item("quit", "Quit")})}});
  });
  auto owned = std::make_unique<GtkRuntime>();
  // build() takes ownership of the runtime, but the watchdog helper still needs its address.
  runtime = owned.get();
  auto app = builder.build(facilities_context(script), std::move(owned));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(testing::run_with_watchdog(*app, runtime), 0);

  // Has to be checked first. Reading a missing name from the map creates a null entry, so the
  // comparisons with null further down would pass even if the script had stopped early.
  ASSERT_TRUE(reports.contains("done"));
  // The empty part is skipped and ".." removes the b before it: a, then b/../c, gives a/c.
  EXPECT_EQ(reports["join"], "a/c");
  ASSERT_TRUE(reports["appConfigDir"].is_string());
  // Only the end is fixed, the identifier from the configuration; the folder above it depends on
  // the user's environment.
  EXPECT_TRUE(reports["appConfigDir"].get<std::string>().ends_with("/ai.kivo.chat"))
      << reports["appConfigDir"];
  // Only the last extension counts, so archive.tar.gz gives gz and not tar.gz.
  EXPECT_EQ(reports["extname"], "gz");
  EXPECT_EQ(reports["noBasename"], "rejected: path `/` has no file name");

  EXPECT_EQ(reports["newSize"], (nlohmann::json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(reports["newRgba"], (nlohmann::json{255, 0, 0, 255, 0, 255, 0, 128}));
  EXPECT_EQ(reports["pngSize"], (nlohmann::json{{"width", 1}, {"height", 3}}));
  EXPECT_EQ(reports["pngRgba"], nlohmann::json(pixels));
  EXPECT_EQ(reports["close"], nullptr);
  ASSERT_TRUE(reports["closedSize"].is_string());
  // Once closed, the image can no longer be reached by its handle. Only the end of the text is
  // compared, so the test does not depend on how the handle is named in it.
  EXPECT_TRUE(reports["closedSize"].get<std::string>().ends_with(" not found"))
      << reports["closedSize"];

  EXPECT_EQ(reports["title"], "Facilities");
  EXPECT_EQ(reports["resizable"], true);
  EXPECT_EQ(reports["closable"], true);
  EXPECT_TRUE(reports["theme"] == "light" || reports["theme"] == "dark") << reports["theme"];
  // The test's X server has one screen; the window is on it.
  ASSERT_TRUE(reports["monitors"].is_array()) << reports["monitors"];
  ASSERT_EQ(reports["monitors"].size(), 1u) << reports["monitors"];
  // The two answers come from different commands and have to describe the single screen in the
  // same way.
  EXPECT_EQ(reports["monitor"], reports["monitors"][0]);
  EXPECT_GT(reports["monitor"]["size"]["width"].get<int>(), 0) << reports["monitor"];
  EXPECT_EQ(reports["monitor"]["scaleFactor"], 1.0);
  ASSERT_TRUE(reports["cursor"].is_object()) << reports["cursor"];
  EXPECT_TRUE(reports["cursor"].contains("x") && reports["cursor"].contains("y"));
  EXPECT_EQ(reports["scene"], nullptr);
  // The web view sits below the menu bar and fills the rest of the window.
  ASSERT_TRUE(reports["webviewPosition"].is_object()) << reports["webviewPosition"];
  EXPECT_EQ(reports["webviewPosition"]["x"], 0);
  // This is the height taken by the menu bar. It depends on theme and font, so the test asks only
  // that it is above zero and uses it in the sum below: with a bar of 25 in a window 600 high, the
  // web view has to be 575 high.
  const int below_menu = reports["webviewPosition"]["y"].get<int>();
  EXPECT_GT(below_menu, 0);
  EXPECT_EQ(reports["webviewSize"]["width"], reports["innerSize"]["width"]);
  EXPECT_EQ(reports["webviewSize"]["height"].get<int>() + below_menu,
            reports["innerSize"]["height"].get<int>());
  EXPECT_EQ(reports["bundleType"], nullptr);
  // This refusal comes from the application's own grants, since the test added nothing but the
  // report command.
  EXPECT_EQ(reports["startDragging"],
            "rejected: Command plugin:window|start_dragging not allowed by ACL")
      << "a command outside the default groups stays refused by the gate";
}

}  // namespace
}  // namespace hostkit::gtk
