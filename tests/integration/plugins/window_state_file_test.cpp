/*
 * Exercises the window state code without a running application. One group writes states to a
 * file, reads them back and tries missing and damaged files. The others call the functions that
 * parse the text, fold a window's current geometry into its remembered state, and turn a saved
 * state back into a geometry. Flags choose which kinds of values the last two may touch.
 */
#include "framework/plugins/window_state/window_state_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hostkit::plugins {
namespace {

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        std::filesystem::temp_directory_path() /
        ("window-state-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder name repeats when the seed and the test are the same, so remains of an earlier
    // run are cleared first. The folder is not created here, because the first test expects the
    // save to do that.
    std::filesystem::remove_all(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(WindowStateFile, SavedStatesComeBackAndTheFolderIsCreated) {
  const auto file = window_state_file_path(folder, "ai.kivo.chat");
  EXPECT_EQ(file, folder / "ai.kivo.chat" / ".window-state.json");

  WindowStateMap states;
  // A negative x is valid, as a window may lie partly or wholly to the left of the main screen.
  states["main"] = WindowState{1200, 800, -40, 30, true, false, true, false};
  states["kivo-1"] = WindowState{640, 480, 5, 6, false, true, false, true};
  ASSERT_TRUE(save_window_states(file, states));
  auto loaded = load_window_states(file);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, states);

  // Saving again replaces the file.
  states.erase("kivo-1");
  ASSERT_TRUE(save_window_states(file, states));
  EXPECT_EQ(*load_window_states(file), states);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST_F(WindowStateFile, MissingFileIsEmptyAndDamagedFileIsAnError) {
  auto missing = load_window_states(folder / "none.json");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  std::filesystem::create_directories(folder);
  // Empty text counts as damage, unlike a missing file, and so does valid JSON that is not an
  // object.
  for (const char* text : {"", "not json", "[1,2]", "{\"main\": "}) {
    std::ofstream(folder / "bad.json", std::ios::trunc) << text;
    EXPECT_FALSE(load_window_states(folder / "bad.json")) << text;
  }
}

TEST(WindowStateParse, EntriesThatCannotBeReadAreSkipped) {
  // One bad entry does not spoil the others: only "good" survives. The flags it does not mention
  // take defaults, visible and decorated being true and fullscreen false.
  auto states = parse_window_states(R"({
    "good": {"width": 10, "height": 20, "x": -5, "y": 7, "maximized": true},
    "no-size": {"x": 1, "y": 2},
    "negative-width": {"width": -1, "height": 20, "x": 0, "y": 0},
    "text": "main",
    "string-width": {"width": "10", "height": 20, "x": 0, "y": 0}
  })");
  ASSERT_TRUE(states);
  ASSERT_EQ(states->size(), 1u);
  const WindowState& good = states->at("good");
  EXPECT_EQ(good, (WindowState{10, 20, -5, 7, true, true, true, false}));
}

TEST(WindowStateUpdate, MaximizedOrMinimizedWindowKeepsItsNormalSizeAndPosition) {
  const WindowState normal{1200, 800, 100, 50, false, true, true, false};
  WindowGeometry maximized{0, 0, 1920, 1080, true, true, true, false, false, true};
  const WindowState after = update_window_state(normal, maximized, STATE_ALL);
  // Only the maximized flag is taken over. The size stays at 1200 by 800 and not 1920 by 1080, so
  // the window has a normal size to return to.
  EXPECT_EQ(after, (WindowState{1200, 800, 100, 50, true, true, true, false}));

  // Far-off coordinates and a tiny size are what a minimized window may report. Storing them would
  // bring the window back out of sight, so the state must not change.
  WindowGeometry minimized{-32000, -32000, 160, 28, false, true, true, false, true, false};
  EXPECT_EQ(update_window_state(normal, minimized, STATE_ALL), normal);

  // A window first seen maximized has no normal size yet: take what there is.
  EXPECT_EQ(update_window_state(WindowState{}, maximized, STATE_ALL).width, 1920u);

  // Kinds outside the flags stay as they were.
  WindowGeometry moved{7, 8, 300, 200, false, false, false, false, false, false};
  EXPECT_EQ(update_window_state(normal, moved, STATE_POSITION),
            (WindowState{1200, 800, 7, 8, false, true, true, false}));
}

TEST(WindowStateRestore, OnlyTheChosenKindsAreApplied) {
  const WindowState saved{1000, 700, 20, 30, true, false, false, true};
  // Differs from the saved state in every value checked below, so each check shows which side the
  // value came from.
  const WindowGeometry current{1, 2, 1200, 800, false, true, true, false, false, true};

  const WindowGeometry all = restored_geometry(saved, current, STATE_ALL);
  EXPECT_EQ(all.width, 1000u);
  EXPECT_EQ(all.height, 700u);
  EXPECT_EQ(all.x, 20);
  EXPECT_EQ(all.y, 30);
  EXPECT_TRUE(all.maximized);
  EXPECT_FALSE(all.visible);
  EXPECT_FALSE(all.decorated);
  EXPECT_TRUE(all.fullscreen);

  const WindowGeometry size_only = restored_geometry(saved, current, STATE_SIZE);
  EXPECT_EQ(size_only.width, 1000u);
  EXPECT_EQ(size_only.x, 1);
  EXPECT_FALSE(size_only.maximized);
  EXPECT_TRUE(size_only.visible);

  // A saved size of zero is never applied.
  EXPECT_EQ(restored_geometry(WindowState{}, current, STATE_SIZE).width, 1200u);
}

}  // namespace
}  // namespace hostkit::plugins
