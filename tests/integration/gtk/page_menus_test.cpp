// Menus and tray icons that a page makes through the page API, in a real web view on the GTK
// runtime, through the real gate: a window menu whose chosen item reaches the page's action, a
// context menu, and a tray icon made, refused what the desktop cannot do, and taken away.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/core/app.h"
#include "framework/core/app_handle.h"
#include "framework/runtime/gtk/gtk_runtime.h"
#include "page_fixture.h"

namespace hostkit::gtk {
namespace {

// The page reports each step through "report"; the test chooses items when the page is ready.
constexpr const char* PAGE_SCRIPT = R"JS(
(async function () {
  const api = window.__HOSTKIT__;
  const report = (name, value) => api.core.invoke('report', { name: name, value: value });
  const { Menu, CheckMenuItem } = api.menu;
  const { TrayIcon } = api.tray;
  const flag = await CheckMenuItem.new({ id: 'flag', text: 'Flag', checked: false,
    action: async () => report('flag', await flag.isChecked()) });
  const menu = await Menu.new({ items: [
    { id: 'hello', text: 'Hello', accelerator: 'CmdOrCtrl+H', action: async (id) => {
      await report('chosen', id);
      await menu.popup({ x: 20, y: 30 });
      await report('popped', true);
    } },
    { text: 'More', items: [flag, { item: 'Separator' }] },
  ] });
  await report('before', await menu.setAsWindowMenu());
  await report('items', (await menu.items()).map((item) => item.kind + ':' + item.id));
  const tray = await TrayIcon.new({ id: 'page-tray', tooltip: 'Page', menu: menu });
  await report('found', (await TrayIcon.getById('page-tray')).rid === tray.rid);
  try {
    await tray.setShowMenuOnLeftClick(false);
    await report('left', 'accepted');
  } catch (error) {
    await report('left', String(error));
  }
  await report('ready', true);
})().catch((error) => window.__HOSTKIT__.core.invoke('report',
  { name: 'failure', value: String(error) }));

// Called after the flag was chosen from the context menu.
window.takeTrayAway = async function () {
  await window.__HOSTKIT__.tray.TrayIcon.removeById('page-tray');
  await window.__HOSTKIT__.core.invoke('report', { name: 'removed',
    value: await window.__HOSTKIT__.tray.TrayIcon.getById('page-tray') });
};
)JS";

std::vector<std::string> granted_keys() {
  std::vector<std::string> keys{"report"};
  // Builds keys such as "plugin:menu|new", one for each menu command the page's script may use.
  for (const char* command :
       {"new", "append", "items", "popup", "set_as_window_menu", "is_checked"}) {
    keys.push_back(std::string("plugin:menu|") + command);
  }
  // The left-click command is granted although the test expects it to fail: the refusal then comes
  // from the tray support and not from the gate.
  for (const char* command : {"new", "get_by_id", "remove_by_id", "set_show_menu_on_left_click"}) {
    keys.push_back(std::string("plugin:tray|") + command);
  }
  return keys;
}

TEST(PageMenus, AWindowMenuAContextMenuAndATrayIconOfThePageWorkInTheRealEngine) {
  std::map<std::string, nlohmann::json> reports;
  // Both flags start at the value that fails the test, so the checks pass only if the steps that
  // set them really ran.
  bool tray_was_there = false;
  bool tray_stayed = true;
  GtkRuntime* runtime = nullptr;
  AppBuilder builder;
  builder.invoke_handler([&](Invoke& invoke) {
    // This also answers the call. A malformed report yields an empty name, which matches no branch
    // below but still counts as handled.
    const auto name = testing::take_report(invoke, reports);
    if (!name) return false;
    const Window window = invoke.calling_window();
    // The user's choices come on later turns of the loop, as clicks would.
    if (*name == "ready") {
      // Read while the page still holds its icon, before the first choice starts the steps that
      // lead to its removal.
      tray_was_there = runtime->tray_exists("page-tray");
      // Choosing "hello" runs the page's action, which reports "chosen", opens the context menu
      // and then reports "popped". The posted closures run after this handler has returned, so
      // they may use only the test's own locals, not `invoke`, `name` or `window`.
      window.app_handle().post_to_ui([&] { runtime->activate_menu_item("main", "hello"); });
    } else if (*name == "popped") {
      // The result is kept under a key that the page itself never reports.
      window.app_handle().post_to_ui(
          [&] { reports["popup chosen"] = runtime->activate_popup_item("flag"); });
    } else if (*name == "flag") {
      (void)window.eval("window.takeTrayAway()");
    } else if (*name == "removed" || *name == "failure") {
      // Asks the runtime itself, before the window closes, so the closing cannot be what took the
      // icon away.
      tray_stayed = runtime->tray_exists("page-tray");
      (void)window.close();
    }
    return true;
  });
  auto owned = std::make_unique<GtkRuntime>();
  runtime = owned.get();
  auto app = builder.build(testing::page_context(PAGE_SCRIPT, granted_keys()), std::move(owned));
  ASSERT_TRUE(app) << app.error();
  const int code = testing::run_with_watchdog(*app, runtime);

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(reports.contains("failure")) << reports["failure"];
  // Null is what setAsWindowMenu gave back: the window had no menu before.
  EXPECT_EQ(reports["before"], nullptr);
  // Fatal on a mismatch, since the next lines index both items.
  ASSERT_EQ(reports["items"].size(), 2u);
  EXPECT_EQ(reports["items"][0], "MenuItem:hello");
  // The page gave "More" no id, so it carries a generated one, of which only the prefix is
  // checked.
  EXPECT_TRUE(reports["items"][1].get<std::string>().starts_with("Submenu:hostkit-menu-"));
  // The page compared resource ids: looking the icon up by name leads to the same resource that
  // was created.
  EXPECT_EQ(reports["found"], true);
  // If the call had gone through, the page would have reported "accepted", which lacks this text.
  EXPECT_NE(reports["left"].get<std::string>().find("status-notifier protocol"), std::string::npos)
      << reports["left"];
  EXPECT_TRUE(tray_was_there);
  EXPECT_EQ(reports["chosen"], "hello");
  EXPECT_EQ(reports["popup chosen"], true);
  // The item was created unchecked, so true shows that choosing it toggled the state before the
  // action read it.
  EXPECT_EQ(reports["flag"], true);
  EXPECT_EQ(reports["removed"], nullptr);
  EXPECT_TRUE(reports.contains("removed"));
  EXPECT_FALSE(tray_stayed);
}

}  // namespace
}  // namespace hostkit::gtk
