// The framework's facility commands called as real page messages through the gate and the
// dispatcher of the headless runtime: images and the resource table, paths, and the window
// queries.
#include "framework/core/image.h"
#include "framework/core/path_rules.h"
#include "tests/integration/core/headless_app_fixture.h"
#include "tests/support/png_writer.h"

namespace hostkit::testing {
namespace {

// Sends facility commands from a page in the window "main" and compares the JSON answers. The
// fixture grants every command the tests use, loads the local page and offers `call`, which folds
// success, refusal and silence into one JSON value, so each check is a single comparison. Images
// live in a resource table under ids that later calls pass back. The window queries are checked
// against displays, pointer and theme that the test sets on the runtime first.
class FacilitiesTest : public ::testing::Test {
 protected:
  FacilitiesTest() {
    std::vector<std::pair<std::string, Ctx>> keys;
    for (const char* key :
         {"plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path",
          "plugin:image|rgba", "plugin:image|size", "plugin:resources|close",
          "plugin:path|resolve_directory", "plugin:path|join", "plugin:path|resolve",
          "plugin:path|basename", "plugin:path|extname", "plugin:path|dirname"}) {
      keys.emplace_back(key, Ctx::Both);
    }
    for (const char* command :
         {"title", "theme", "scale_factor", "is_always_on_top", "is_resizable", "is_maximizable",
          "is_minimizable", "is_closable", "current_monitor", "primary_monitor",
          "available_monitors", "monitor_from_point", "cursor_position", "activity_name",
          "scene_identifier"}) {
      keys.emplace_back(std::string("plugin:window|") + command, Ctx::Both);
    }
    // No handler supports this command. It is granted so that its refusal comes from behind the
    // gate and not from the gate itself.
    for (const char* key : {"plugin:window|start_dragging"}) {
      keys.emplace_back(key, Ctx::Both);
    }
    // The application is built here and not in an initialiser because the grants must be complete
    // first. The page is loaded before any test body runs, as the calls are made in its name.
    app_ = std::make_unique<HeadlessApp>(AppBuilder(), make_context(make_grants(keys)));
    app_->runtime().load_page("main", LOCAL_PAGE);
  }

  // The value of an answered call, or "error: <text>".
  nlohmann::json call(const std::string& command, const nlohmann::json& payload) {
    auto answer = app_->call("main", command, payload);
    // A string and not null, because null is a proper answer of several commands, such as closing
    // a resource. Silence would otherwise pass for success.
    if (!answer) return "no answer";
    if (!answer->ok) return "error: " + answer->value.get<std::string>();
    return answer->value;
  }

  std::unique_ptr<HeadlessApp> app_;
};

TEST_F(FacilitiesTest, PagesMakeImagesReadThemByIdAndCloseThem) {
  // Twelve bytes are three RGBA pixels. The same bytes are used as 1 x 3 here and as 3 x 1 in the
  // PNG, so mixed-up ids or a swapped width and height show in the sizes.
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const auto png = kivo::testing::encode_png(pixels, 3, 1);

  const nlohmann::json from_rgba =
      call("plugin:image|new", {{"rgba", pixels}, {"width", 1}, {"height", 3}});
  const nlohmann::json from_png = call("plugin:image|from_bytes", {{"bytes", png}});
  // The ids are asserted to be numbers before use: a failed call yields an error string, which
  // would only confuse the checks that follow.
  ASSERT_TRUE(from_rgba.is_number_unsigned()) << from_rgba;
  ASSERT_TRUE(from_png.is_number_unsigned()) << from_png;
  EXPECT_NE(from_rgba, from_png);

  EXPECT_EQ(call("plugin:image|size", {{"rid", from_rgba}}),
            (nlohmann::json{{"width", 1}, {"height", 3}}));
  EXPECT_EQ(call("plugin:image|size", {{"rid", from_png}}),
            (nlohmann::json{{"width", 3}, {"height", 1}}));
  // The PNG is decoded on the way in: reading it back gives the raw pixels, not the encoded file.
  EXPECT_EQ(call("plugin:image|rgba", {{"rid", from_png}}), nlohmann::json(pixels));

  EXPECT_EQ(call("plugin:resources|close", {{"rid", from_png}}), nullptr);
  // Reading a closed image and closing it again give the same error, so closing twice is reported
  // and not ignored.
  const std::string gone = fmt::format("error: resource id {} not found", from_png.get<int>());
  EXPECT_EQ(call("plugin:image|rgba", {{"rid", from_png}}), gone);
  EXPECT_EQ(call("plugin:resources|close", {{"rid", from_png}}), gone);
  EXPECT_EQ(call("plugin:image|size", {{"rid", from_rgba}}),
            (nlohmann::json{{"width", 1}, {"height", 3}}))
      << "closing one image leaves the others";

  // Bad input is refused with the argument's name and adds nothing.
  const auto before = app_->handle().core().resources.ids();
  // 2 x 2 pixels of 4 bytes need 16 bytes and only 12 are given. The length must match exactly the
  // size that the page states.
  EXPECT_EQ(call("plugin:image|new", {{"rgba", pixels}, {"width", 2}, {"height", 2}}),
            "error: 12 bytes of RGBA do not make an image of 2 x 2 pixels (16 bytes expected)");
  EXPECT_EQ(call("plugin:image|from_bytes", {{"bytes", "abc"}}),
            "error: invalid args `bytes` for command `from_bytes`: expected an array of bytes");
  // A missing argument has its own wording, different from that of an argument of the wrong type
  // just above.
  EXPECT_EQ(call("plugin:image|from_path", nlohmann::json::object()),
            "error: invalid args `path` for command `from_path`: command from_path missing "
            "required key path");
  // The ids were noted while the first image was still open, so this compares the whole table and
  // would catch an entry left behind by a refused call.
  EXPECT_EQ(app_->handle().core().resources.ids(), before);
}

TEST_F(FacilitiesTest, PathsFollowThePlatformsRulesAndTheApplicationsIdentifier) {
  const auto temp = std::filesystem::temp_directory_path();
  // The system's temporary path may end in a separator, so it is normalised before it is compared
  // with the command's answer.
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", 12}}),
            PathRules().normalize(temp.string()));
  const nlohmann::json app_config =
      call("plugin:path|resolve_directory", {{"directory", 13}, {"path", "sub/../settings.json"}});
  ASSERT_TRUE(app_config.is_string()) << app_config;
  // Only the end is compared because the folder above it depends on the machine and the user.
  // "sub/.." cancels out, which leaves settings.json directly under the application's identifier.
  EXPECT_TRUE(app_config.get<std::string>().ends_with(
      PathRules().join(std::vector<std::string>{"ai.kivo.chat", "settings.json"})))
      << app_config;
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", 99}}),
            "error: unknown base directory 99");
  // Relative parts are resolved against the current directory of the process, so the expectation
  // is built from it and not written out.
  EXPECT_EQ(call("plugin:path|resolve", {{"paths", {"a", "b"}}}),
            PathRules().join(
                std::vector<std::string>{std::filesystem::current_path().string(), "a", "b"}));
  // The given extension is cut off the last part of the path: "app.conf" without ".conf" is "app".
  EXPECT_EQ(call("plugin:path|basename", {{"path", "dir/app.conf"}, {"ext", ".conf"}}), "app");
  // A file without an extension is an error here, not an empty string, so a page has to handle a
  // failed call.
  EXPECT_EQ(call("plugin:path|extname", {{"path", "dir/app"}}),
            "error: path `dir/app` has no extension");
  EXPECT_EQ(call("plugin:path|join", {{"paths", "a"}}),
            "error: invalid args `paths` for command `join`: invalid type: string \"a\", expected "
            "a sequence");
}

TEST_F(FacilitiesTest, WindowQueriesAnswerWhatTheRuntimeReportsOfWindowsDisplaysAndPointer) {
  auto& runtime = app_->runtime();
  // The two displays stand side by side: the left covers x from 0 to 1919, and the right starts at
  // 1920 and reaches 4479. They differ in height, work area and scale, so an answer taken from the
  // wrong one is noticed.
  MonitorInfo left;
  left.name = "left";
  left.width = 1920;
  left.height = 1080;
  left.work_width = 1920;
  left.work_height = 1040;
  MonitorInfo right;
  // The name is left unset on purpose of the comparison below, where the missing name is expected
  // as null and not as an empty string.
  right.x = 1920;
  right.width = 2560;
  right.height = 1440;
  right.work_x = 1920;
  right.work_width = 2560;
  right.work_height = 1440;
  right.scale_factor = 1.5;
  runtime.set_monitors({left, right});
  // The pointer is on the right display while the window is on the left. The current monitor is
  // expected to be the left one, so it follows the window and not the pointer.
  runtime.set_cursor_position({2000, 17});
  runtime.set_system_theme(Theme::Dark);
  (void)app_->handle().get_window("main")->set_title("Kivo");

  const nlohmann::json left_json = {
      {"position", {{"x", 0}, {"y", 0}}},
      {"size", {{"width", 1920}, {"height", 1080}}},
      {"name", "left"},
      {"workArea",
       {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1040}}}}},
      {"scaleFactor", 1.0}};
  const nlohmann::json right_json = {
      {"position", {{"x", 1920}, {"y", 0}}},
      {"size", {{"width", 2560}, {"height", 1440}}},
      {"name", nullptr},
      {"workArea",
       {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}},
      {"scaleFactor", 1.5}};
  const std::vector<std::pair<std::string, nlohmann::json>> answers = {
      {"title", "Kivo"},
      {"theme", "dark"},
      {"scale_factor", 1.0},
      {"is_always_on_top", false},
      {"is_resizable", true},
      {"is_maximizable", true},
      {"is_minimizable", true},
      {"is_closable", true},
      {"current_monitor", left_json},
      {"primary_monitor", left_json},
      {"available_monitors", {left_json, right_json}},
      {"cursor_position", {{"x", 2000}, {"y", 17}}},
      {"activity_name", nullptr},
      {"scene_identifier", nullptr},
  };
  // The empty payload names no window, so the queries are answered for the calling window "main".
  for (const auto& [command, expected] : answers) {
    EXPECT_EQ(call("plugin:window|" + command, nlohmann::json::object()), expected) << command;
  }
  // Fractions are accepted. The point lies just inside the right display: half a pixel past its
  // left edge at 1920 and on the last row, 1439 of 1440.
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1920.5}, {"y", 1439}}), right_json);
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 100}, {"y", 1200}}), nullptr)
      << "below the left display and beside the right one";
  // A label that matches no window is an error; the query does not fall back to the calling
  // window.
  EXPECT_EQ(call("plugin:window|title", {{"label", "nowhere"}}),
            "error: window not found: nowhere");

  // Moved onto the right display, the window takes its scale.
  WindowGeometry moved = *app_->handle().get_window("main")->geometry();
  // 2500 lies between 1920 and 4480, so the left edge of the window is on the right display. The
  // rest of the geometry is kept as it was read.
  moved.x = 2500;
  ASSERT_TRUE(app_->handle().get_window("main")->apply_geometry(moved));
  EXPECT_EQ(call("plugin:window|current_monitor", nlohmann::json::object()), right_json);
  EXPECT_EQ(call("plugin:window|scale_factor", nlohmann::json::object()), 1.5);
  // With no displays at all the monitor queries answer null instead of failing, so pages must be
  // ready for a null monitor.
  runtime.set_monitors({});
  EXPECT_EQ(call("plugin:window|current_monitor", nlohmann::json::object()), nullptr);
  EXPECT_EQ(call("plugin:window|primary_monitor", nlohmann::json::object()), nullptr);

  // Commands outside the default groups still answer that they are not supported, even when a
  // grant admits them.
  EXPECT_EQ(call("plugin:window|start_dragging", nlohmann::json::object()),
            "error: Command plugin:window|start_dragging is not supported by this application");
}

TEST_F(FacilitiesTest, AWindowsOwnDefinitionDecidesItsSwitchesAndTheme) {
  WindowDefinition fixed;
  fixed.label = "fixed";
  // Nothing here sets the maximise switch, yet `is_maximizable` is expected to be false together
  // with `is_resizable`.
  fixed.resizable = false;
  fixed.minimizable = false;
  fixed.closable = false;
  fixed.always_on_top = true;
  fixed.theme = Theme::Light;
  ASSERT_TRUE(app_->handle().build_window(fixed));
  // The system is set to dark after the window was built as light. The expected "light" shows that
  // a window's own theme wins over the system's, which "main" reports in the test above.
  app_->runtime().set_system_theme(Theme::Dark);
  const std::vector<std::pair<std::string, nlohmann::json>> answers = {
      {"theme", "light"},        {"is_always_on_top", true}, {"is_resizable", false},
      {"is_maximizable", false}, {"is_minimizable", false},  {"is_closable", false},
  };
  for (const auto& [command, expected] : answers) {
    // The page in "main" asks about another window by its label, so these values must come from
    // "fixed" and not from the caller.
    EXPECT_EQ(call("plugin:window|" + command, {{"label", "fixed"}}), expected) << command;
  }
}

}  // namespace
}  // namespace hostkit::testing
