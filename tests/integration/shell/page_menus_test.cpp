// Menus and tray icons made by a page of the public chat server in the real program on the
// headless runtime: calls pass the real grants and gate, and chosen items and icon events reach
// the page's action channels.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

using hostkit::MenuEntryKind;

// The text by which a page names a channel in a command's arguments; 71 becomes __CHANNEL__:71.
// The same number later marks the callback script that page_got looks for.
std::string channel(std::uint32_t id) {
  return "__CHANNEL__:" + std::to_string(id);
}

// Waits up to three seconds for a callback script in main that carries both this id and exactly
// this value, so the message need not have arrived when the call begins.
bool page_got(ShellApp& app, std::uint32_t id, const nlohmann::json& value) {
  return app.runtime().wait_for_script(
      "main",
      [&](const std::string& script) {
        // Parsing runs without exceptions: text that is not JSON gives a discarded value, which
        // equals nothing, so such a script is passed over and the wait goes on.
        const auto read = read_callback_script(script);
        return read && read->id == id &&
               nlohmann::json::parse(read->value_text, nullptr, false) == value;
      },
      std::chrono::seconds(3));
}

// Fixture with the chat page already loaded in main, so that the calls of its tests come from a
// page the gate lets through.
class PageMenusTest : public ShellTest {
 protected:
  // Built together with the fixture object and so before SetUp runs; a test cannot prepare launch
  // options or files for it.
  ShellApp app;
  void SetUp() override {
    ShellTest::SetUp();
    app.show_page(CHAT_PAGE);
  }
  // [rid, id] of a new object.
  nlohmann::json make(const std::string& kind, const nlohmann::json& options,
                      std::optional<std::uint32_t> handler = std::nullopt) {
    nlohmann::json payload{{"kind", kind}, {"options", options}};
    // Without a handler the key is left out altogether and not sent as null.
    if (handler) payload["handler"] = channel(*handler);
    return app.ok("plugin:menu|new", payload);
  }
};

TEST_F(PageMenusTest, AWindowMenuOfThePageShowsItsItemsAndChoicesReachTheActions) {
  // Built from the inside out, because a container names its children by the resource ids that
  // their creation returned.
  const auto open = make("MenuItem", {{"id", "open"}, {"text", "Open"}}, 71);
  const auto mark = make("Check", {{"id", "mark"}, {"text", "Mark"}, {"checked", false}}, 72);
  // Each child is given as a pair of resource id and kind. This submenu gets no id of its own, so
  // one is assigned to it.
  const auto sub = make("Submenu", {{"text", "Page"}, {"items", {{mark[0], "Check"}}}});
  const auto menu = make("Menu", {{"items", {{open[0], "MenuItem"}, {sub[0], "Submenu"}}}});
  EXPECT_EQ(app.ok("plugin:menu|set_as_window_menu", {{"rid", menu[0]}}), nullptr);

  auto window_menu = app.runtime().window("main")->own_menu;
  ASSERT_TRUE(window_menu);
  ASSERT_EQ(window_menu->entries.size(), 2u);
  EXPECT_EQ(window_menu->entries[0].text, "Open");
  EXPECT_EQ(window_menu->entries[1].kind, MenuEntryKind::Submenu);
  // The number of children is not asserted first, so at() is used: on an empty list it throws and
  // fails the test.
  EXPECT_EQ(window_menu->entries[1].children.at(0).id, "mark");

  // The runtime chooses by the item's id and not by its resource id, and that id is also the value
  // the action's channel receives.
  app.runtime().choose_menu_item("main", "open");
  EXPECT_TRUE(page_got(app, 71, "open"));
  // The item sits inside the submenu, so the search for it has to go below the top level.
  app.runtime().choose_menu_item("main", "mark");
  EXPECT_TRUE(page_got(app, 72, "mark"));
  // Created unchecked, so the choice itself must have switched the mark, and the page sees that
  // through the resource.
  EXPECT_EQ(app.ok("plugin:menu|is_checked", {{"rid", mark[0]}, {"kind", "Check"}}), true);

  // A change of an item shown in the window's menu reaches the window.
  app.ok("plugin:menu|set_text", {{"rid", open[0]}, {"kind", "MenuItem"}, {"text", "Open…"}});
  app.ok("plugin:menu|set_enabled", {{"rid", sub[0]}, {"kind", "Submenu"}, {"enabled", false}});
  // Fetched again, so that the checks rest on what the window holds now and not on the value taken
  // before the changes.
  window_menu = app.runtime().window("main")->own_menu;
  EXPECT_EQ(window_menu->entries[0].text, "Open…");
  EXPECT_FALSE(window_menu->entries[1].enabled);
  const auto items = app.ok("plugin:menu|items", {{"rid", menu[0]}, {"kind", "Menu"}});
  // Each entry is resource id, kind and item id. The ids must be those the page already holds, and
  // the submenu's assigned id is taken from the answer to its creation.
  EXPECT_EQ(items, (nlohmann::json{{open[0], "MenuItem", "open"}, {sub[0], "Submenu", sub[1]}}));
  // The lookup goes down into submenus: mark is not an entry of this menu but of the submenu in
  // it.
  EXPECT_EQ(app.ok("plugin:menu|get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "mark"}}),
            (nlohmann::json{mark[0], "Check", "mark"}));
}

TEST_F(PageMenusTest, TheApplicationMenuIsReplacedAndTheContextMenuShownAtThePoint) {
  const auto item = make("MenuItem", {{"id", "context"}, {"text", "Context"}}, 81);
  const auto menu = make("Menu", {{"items", {{item[0], "MenuItem"}}}});
  // The menu in place until now was not made by a page, hence null.
  EXPECT_EQ(app.ok("plugin:menu|set_as_app_menu", {{"rid", menu[0]}}), nullptr);
  EXPECT_EQ(app.runtime().app_menu()->entries.at(0).id, "context");
  // The empty braces become a JSON null and not an object, so null options must be accepted too
  // and give a menu without items.
  const auto other = make("Menu", {});
  // The page learns of the menu before only when a page made it.
  EXPECT_EQ(app.ok("plugin:menu|set_as_app_menu", {{"rid", other[0]}}),
            (nlohmann::json{menu[0], "Menu", menu[1]}));

  // This menu is no longer the application menu, since other took its place, yet its resource
  // lives on and can still be shown.
  app.ok("plugin:menu|popup",
         {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"x", 40}, {"y", 25.5}}}});
  const auto popups = app.runtime().popups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].window_label, "main");
  ASSERT_TRUE(popups[0].at);
  // The fraction must survive; a position rounded to whole numbers would fail here.
  EXPECT_EQ(popups[0].at->y, 25.5);
  EXPECT_TRUE(app.runtime().choose_popup_item("context"));
  EXPECT_TRUE(page_got(app, 81, "context"));
  EXPECT_FALSE(app.runtime().choose_popup_item("context"));  // choosing closed it
}

TEST_F(PageMenusTest, BadCallsAreRefusedWithTheirReasonAndChangeNothing) {
  const auto menu = make("Menu", {});
  const auto item = make("MenuItem", {{"text", "A"}});
  const auto sub = make("Submenu", {{"text", "S"}});
  // Resource ids are handed out at run time, so the expected text is built from the one returned.
  const std::string menu_rid = std::to_string(menu[0].get<int>());
  struct Case {
    std::string command;
    nlohmann::json payload;
    std::string refusal;
  };
  // The resource ids used belong to live objects, except 4242, so the other refusals come from the
  // kind, the items, a position or the window named. Position 5 is past the end because menu stays
  // empty: the calls before it that try to add something are refused. The unknown predefined item
  // is quoted as JSON, which explains the quotation marks inside the backquotes.
  const std::vector<Case> cases = {
      {"new",
       {{"kind", "Window"}},
       "invalid args `kind` for command `new`: unknown menu kind `Window`"},
      {"new",
       {{"kind", "Predefined"}, {"options", {{"item", "Launch"}}}},
       "unknown predefined item `\"Launch\"`"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"items", nlohmann::json::array()}}}},
       "only a menu or a submenu holds items"},
      {"append",
       {{"rid", 4242}, {"kind", "Menu"}, {"items", {{item[0], "MenuItem"}}}},
       "resource id 4242 not found"},
      {"append",
       {{"rid", menu[0]}, {"kind", "Submenu"}, {"items", {{item[0], "MenuItem"}}}},
       "menu resource " + menu_rid + " is a Menu, not a Submenu"},
      {"append",
       {{"rid", sub[0]}, {"kind", "Submenu"}, {"items", {{menu[0], "Menu"}}}},
       "a menu cannot be an item; use a submenu"},
      {"insert",
       {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {{item[0], "MenuItem"}}}, {"position", 5}},
       "position 5 is past the end of the menu (0 items)"},
      {"set_checked",
       {{"rid", item[0]}, {"kind", "MenuItem"}, {"checked", true}},
       "`set_checked` does not apply to a MenuItem"},
      {"popup", {{"rid", item[0]}, {"kind", "MenuItem"}}, "only a menu or a submenu can be shown"},
      {"popup",
       {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"x", "left"}}}},
       "a position must be {x, y}"},
      {"set_as_window_menu",
       {{"rid", menu[0]}, {"window", "nowhere"}},
       "window not found: nowhere"},
  };
  // The cases share the same objects, so a call that changed something in spite of its refusal
  // would disturb later cases or the checks below.
  for (const Case& c : cases) {
    EXPECT_EQ(app.refused("plugin:menu|" + c.command, c.payload), c.refusal) << c.command;
  }
  // Two of the refused calls, the append with the wrong kind and the insert, named this menu as
  // their target for a good item. It must still be empty.
  EXPECT_EQ(app.ok("plugin:menu|items", {{"rid", menu[0]}, {"kind", "Menu"}}),
            nlohmann::json::array());
  // The unknown window must not be replaced by main as a fallback.
  EXPECT_FALSE(app.runtime().window("main")->own_menu);
  // Commands of another desktop's menu bar are accepted and do nothing.
  EXPECT_EQ(
      app.ok("plugin:menu|set_as_help_menu_for_nsapp", {{"rid", sub[0]}, {"kind", "Submenu"}}),
      nullptr);
}

TEST_F(PageMenusTest, ATrayIconOfThePageIsMadeChangedAndTakenAwayButNotTheApplications) {
  const auto item = make("MenuItem", {{"id", "tray_item"}, {"text", "From the tray"}}, 91);
  const auto menu = make("Menu", {{"items", {{item[0], "MenuItem"}}}});
  // The icon is raw RGBA with four bytes per pixel, so a width and a height of 1 need exactly the
  // four values given. The handler belongs to the tray icon; the item in its menu has its own.
  const auto tray = app.ok("plugin:tray|new",
                           {{"options",
                             {{"id", "page-tray"},
                              {"tooltip", "Page"},
                              {"menu", {menu[0], "Menu"}},
                              {"icon", {{"rgba", {1, 2, 3, 255}}, {"width", 1}, {"height", 1}}}}},
                            {"handler", channel(92)}});
  ASSERT_EQ(tray[1], "page-tray");
  // The lookup gives back the resource id from the creation and registers no second one.
  EXPECT_EQ(app.ok("plugin:tray|get_by_id", {{"id", "page-tray"}}), tray[0]);
  app.ok("plugin:tray|set_tooltip", {{"rid", tray[0]}, {"tooltip", "Changed"}});
  app.ok("plugin:tray|set_visible", {{"rid", tray[0]}, {"visible", false}});
  // Only the acceptance of this call is tested; the checks below do not look at its effect.
  app.ok("plugin:tray|set_icon_as_template", {{"rid", tray[0]}, {"asTemplate", true}});
  // Asks the runtime anew on each call and returns a copy, so a tray found earlier does not follow
  // later changes, and a removal shows only in a new search.
  auto find = [&](const std::string& id) {
    auto trays = app.runtime().trays();
    auto found =
        std::find_if(trays.begin(), trays.end(), [&](const auto& t) { return t.icon.id == id; });
    return found == trays.end() ? std::nullopt : std::optional(*found);
  };
  auto shown = find("page-tray");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->icon.tooltip, "Changed");
  EXPECT_FALSE(shown->visible);
  EXPECT_EQ(shown->icon.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 255}));

  // A choice in the tray's menu answers on the item's channel 91, while an event of the icon
  // itself goes to the tray's channel 92.
  app.runtime().choose_tray_item("page-tray", "tray_item");
  EXPECT_TRUE(page_got(app, 91, "tray_item"));
  // The event names only its kind, yet the page gets a button and its state as well: Left and Up.
  app.runtime().tray_icon_event("page-tray", {hostkit::TrayIconEvent::Kind::Click});
  EXPECT_TRUE(page_got(
      app, 92,
      {{"type", "Click"}, {"id", "page-tray"}, {"button", "Left"}, {"buttonState", "Up"}}));

  // The application's own tray icon is not the page's.
  EXPECT_EQ(app.ok("plugin:tray|get_by_id", {{"id", "kivo-tray"}}), nullptr);
  EXPECT_EQ(app.refused("plugin:tray|remove_by_id", {{"id", "kivo-tray"}}),
            "no tray icon `kivo-tray` made by a page");
  // Tray ids are shared between the page and the application, so a page cannot make a second tray
  // under the application's id.
  EXPECT_EQ(app.refused("plugin:tray|new", {{"options", {{"id", "kivo-tray"}}}}),
            "a tray `kivo-tray` exists");
  // A plain array of numbers is read as the bytes of an image file, unlike the object with rgba
  // and a size used above.
  EXPECT_EQ(app.refused("plugin:tray|set_icon", {{"rid", tray[0]}, {"icon", {1, 2, 3}}}),
            "the bytes are not a PNG image that can be decoded (only PNG is supported)");

  EXPECT_EQ(app.ok("plugin:tray|remove_by_id", {{"id", "page-tray"}}), nullptr);
  EXPECT_FALSE(find("page-tray"));
  EXPECT_TRUE(find("kivo-tray"));
  // Removal by id also ends the resource, so the number the page still holds leads nowhere.
  EXPECT_EQ(app.refused("plugin:tray|set_tooltip", {{"rid", tray[0]}, {"tooltip", "x"}}),
            "resource id " + std::to_string(tray[0].get<int>()) + " not found");
}

TEST_F(PageMenusTest, ResourcesShareTheTableWithImagesAndClosingATrayTakesItAway) {
  // An image the page made is an item's icon by its id.
  const auto image =
      app.ok("plugin:image|new", {{"rgba", {9, 8, 7, 255}}, {"width", 1}, {"height", 1}});
  // The answer for an image is a bare resource id and not a pair, so it is passed on as it stands.
  const auto icon = make("Icon", {{"id", "pictured"}, {"text", "Pictured"}, {"icon", image}});
  const auto menu = make("Menu", {{"items", {{icon[0], "Icon"}}}});
  app.ok("plugin:menu|set_as_window_menu", {{"rid", menu[0]}});
  const auto shown = app.runtime().window("main")->own_menu->entries.at(0);
  ASSERT_TRUE(shown.icon);
  EXPECT_EQ(shown.icon->rgba, (std::vector<std::uint8_t>{9, 8, 7, 255}));
  // Images and menu objects draw their ids from one table, so an image's id can reach a menu
  // command. The kind kept with the resource is what turns it away.
  EXPECT_EQ(app.refused("plugin:menu|text", {{"rid", image}, {"kind", "MenuItem"}}),
            "resource id " + image.dump() + " holds a resource of kind `image`, not `menu`");

  // A closed item stays in its menu, and the page reaches it there under a new id.
  app.ok("plugin:resources|close", {{"rid", icon[0]}});
  const auto items = app.ok("plugin:menu|items", {{"rid", menu[0]}, {"kind", "Menu"}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0][0], icon[0]);
  EXPECT_EQ(items[0][2], "pictured");

  const auto tray = app.ok("plugin:tray|new", {{"options", {{"id", "closing"}}}});
  // Closing works differently here than for the item above: the menu keeps its item, but the tray
  // icon disappears with its resource.
  app.ok("plugin:resources|close", {{"rid", tray[0]}});
  const auto trays = app.runtime().trays();
  EXPECT_TRUE(std::none_of(trays.begin(), trays.end(),
                           [](const auto& t) { return t.icon.id == "closing"; }));
  EXPECT_EQ(app.ok("plugin:tray|get_by_id", {{"id", "closing"}}), nullptr);
}

TEST_F(PageMenusTest, PagesOfOtherServersAreRefusedByTheGate) {
  // Replaces the chat page that SetUp loaded; the gate judges by the page main shows now.
  app.show_page("https://elsewhere.example/app");
  // The same kind of call succeeds from the chat page in the tests above, so the page's address
  // alone causes the refusal.
  EXPECT_EQ(app.refused("plugin:menu|new", {{"kind", "Menu"}}),
            "Command plugin:menu|new not allowed by ACL");
  // The payload is empty, yet the answer is the gate's refusal and no complaint about arguments:
  // the gate comes first.
  EXPECT_EQ(app.refused("plugin:tray|new", {}), "Command plugin:tray|new not allowed by ACL");
}

}  // namespace
}  // namespace kivo::testing
