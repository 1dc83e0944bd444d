/*
 * Runs the commands that pick or connect a local project folder, with scripted answers to the
 * folder dialog and the question box, and checks their results, the dialogs shown, the log lines
 * and the configuration file. A chosen location is resolved to a path, a folder with entries is
 * put to the user unless it is already known, and only connecting stores a project, in memory and
 * on disk. Answers must be set before the command that needs them: without one the dialog counts
 * as cancelled and the question as declined.
 */
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "shell_app_fixture.h"
#include "src/commands/project_folder_dialog.h"
#include "tests/support/run_task.h"

namespace kivo::testing {
namespace {

// The space at the end is part of the prefix, so cutting it off leaves the bare message.
constexpr std::string_view PICKER = "[desktop-folder-picker] ";

// The folder picker's lines among what the shell wrote to standard error.
std::vector<std::string> picker_lines(const std::string& captured) {
  std::vector<std::string> lines;
  std::istringstream in(captured);
  for (std::string line; std::getline(in, line);) {
    // Other output may stand between these lines; only a line that begins with the prefix counts,
    // and the order is kept.
    if (line.starts_with(PICKER)) lines.push_back(line.substr(PICKER.size()));
  }
  return lines;
}

// Gives each test a fresh tree with one empty folder and one that holds a file, and removes it
// afterwards.
class ProjectFolderTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The commands answer with links resolved, so the expected paths must be free of links as
    // well. canonical throws when the path does not exist, so the base SetUp has to come first.
    folders_ = fs::canonical(config_root()) / "project-folders";
    // Clears what an interrupted run may have left; a link still there would make its creation
    // fail.
    fs::remove_all(folders_);
    fs::create_directories(folders_ / "empty");
    write_file(folders_ / "full" / "notes.txt", "x");
  }
  void TearDown() override {
    // Tests put links into this tree; remove_all deletes the links themselves and does not follow
    // them to their targets.
    fs::remove_all(folders_);
    ShellTest::TearDown();
  }

  // Stays in force for later dialogs until another answer is set. The location is captured by
  // value, because the callback runs after this function has returned. No value stands for
  // cancelling.
  static void choose(ShellApp& app, std::optional<hostkit::FileLocation> location) {
    app.runtime().answer_folder_dialogs(
        [location](const hostkit::FolderDialogOptions&) { return location; });
  }
  static void choose(ShellApp& app, const fs::path& folder) {
    choose(app, hostkit::FilePathLocation{folder.string()});
  }
  static void answer_boxes(ShellApp& app, bool yes) {
    app.runtime().answer_message_boxes([yes](const hostkit::MessageBoxOptions&) { return yes; });
  }

  fs::path folders_;
};

TEST_F(ProjectFolderTest, CancellingTheDialogAnswersNullAndStoresNothing) {
  ShellApp app;
  ::testing::internal::CaptureStderr();
  // No answer was set, so both dialogs close without a selection.
  EXPECT_EQ(app.ok("connect_local_project"), nullptr);
  EXPECT_EQ(app.ok("pick_project_local_folder"), nullptr);
  EXPECT_EQ(picker_lines(::testing::internal::GetCapturedStderr()),
            (std::vector<std::string>{
                "opening dialog: Connect a local project folder",
                "callback fired; has value = false",
                "dialog closed without selection",
                "opening dialog: Choose a local project folder",
                "callback fired; has value = false",
                "dialog closed without selection",
            }));
  const auto dialogs = app.runtime().folder_dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  for (const auto& dialog : dialogs) {
    EXPECT_EQ(dialog.parent_window, "main");
    EXPECT_EQ(dialog.directory, std::nullopt);
  }
  EXPECT_TRUE(app.runtime().message_boxes().empty());
  EXPECT_EQ(app.ok("get_local_project"), nullptr);
  // Cancelling must not even create the file, let alone store a project in it.
  EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(ProjectFolderTest, AnEmptyFolderIsPickedAndConnectedWithoutAQuestion) {
  ShellApp app;
  const std::string empty = (folders_ / "empty").string();
  // Chosen through a link and as a file URL: both resolve to the folder itself.
  fs::create_directory_symlink(folders_ / "empty", folders_ / "link");
  choose(app, folders_ / "link");
  ::testing::internal::CaptureStderr();
  // Uses call for the raw text of the answer: the order of the keys is checked too, and a
  // comparison of plain json values would hide it because they sort their keys.
  const auto picked = app.call("pick_project_local_folder");
  const std::vector<std::string> lines = picker_lines(::testing::internal::GetCapturedStderr());
  ASSERT_TRUE(picked && picked->ok);
  EXPECT_EQ(
      picked->text,
      nlohmann::ordered_json({{"path", empty}, {"name", "empty"}, {"is_non_empty", false}}).dump());
  // The log shows the path as chosen, through the link, while the answer holds the resolved one.
  EXPECT_EQ(lines.back(), "selected path: " + (folders_ / "link").string());
  // Picking only reports the folder; connecting is what saves.
  EXPECT_FALSE(fs::exists(config_file()));

  choose(app, hostkit::FileUrlLocation{"file://" + empty});
  const nlohmann::json project = app.ok("connect_local_project");
  EXPECT_EQ(project["path"], empty);
  EXPECT_EQ(project["name"], "empty");
  EXPECT_EQ(project["id"].get<std::string>().size(), 36u);
  // The length of a UTC time with milliseconds: 10 for the date, 1 for the T, 8 for the time, 4
  // for the fraction and 1 for the Z.
  EXPECT_EQ(project["connected_at"].get<std::string>().size(), 24u);
  // Equal to the millisecond, as a first connection counts as the first opening.
  EXPECT_EQ(project["connected_at"], project["last_opened_at"]);
  EXPECT_TRUE(app.runtime().message_boxes().empty());

  EXPECT_EQ(app.ok("get_local_project"), project);
  EXPECT_EQ(app.ok("list_local_projects"), nlohmann::json::array({project}));
  EXPECT_TRUE(app.ok("get_bootstrap_state")["config_exists"]);
  // Read from the disk and not through a command, to show that the project was saved both as the
  // active one and in the list.
  const nlohmann::json saved = nlohmann::json::parse(read_file(config_file()));
  EXPECT_EQ(saved["local_project"], project);
  EXPECT_EQ(saved["local_projects"], nlohmann::json::array({project}));
}

TEST_F(ProjectFolderTest, AFolderWithEntriesIsUsedOnlyAfterYes) {
  ShellApp app;
  const std::string full = (folders_ / "full").string();
  choose(app, folders_ / "full");
  // The question gets no scripted answer and so counts as declined; both commands then answer
  // null, just as for a cancelled dialog.
  EXPECT_EQ(app.ok("pick_project_local_folder"), nullptr);
  EXPECT_EQ(app.ok("connect_local_project"), nullptr);
  EXPECT_EQ(app.ok("get_local_project"), nullptr);
  EXPECT_FALSE(fs::exists(config_file()));
  const auto boxes = app.runtime().message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.title, "Use existing project folder?");
    EXPECT_EQ(box.text, "The folder '" + full +
                            "' already contains files. Kivo will build into this folder and may "
                            "update existing files. Continue?");
    EXPECT_EQ(box.level, hostkit::MessageLevel::Warning);
    EXPECT_EQ(box.buttons, hostkit::MessageButtons::YesNo);
    // Unlike the folder dialog, the question is not tied to a window.
    EXPECT_EQ(box.parent_window, std::nullopt);
  }

  answer_boxes(app, true);
  EXPECT_EQ(app.ok("pick_project_local_folder"),
            (nlohmann::json{{"path", full}, {"name", "full"}, {"is_non_empty", true}}));
  const nlohmann::json project = app.ok("connect_local_project");
  EXPECT_EQ(project["path"], full);
  EXPECT_EQ(app.ok("get_local_project"), project);
  // Two boxes from the declined calls and two from the accepted ones: connecting asks again
  // although picking just asked about the same folder.
  EXPECT_EQ(app.runtime().message_boxes().size(), 4u);
}

TEST_F(ProjectFolderTest, AKnownFolderIsReactivatedWithoutAQuestion) {
  const std::string full = (folders_ / "full").string();
  // The second record names the same folder through a link: only the exact path matches.
  fs::create_directory_symlink(folders_ / "full", folders_ / "link");
  // The list is stored out of order on purpose, with the least recently opened first and the one
  // to be reactivated in the middle, so the order checked below cannot come from the file.
  const nlohmann::json stored = {{"server_url", "http://127.0.0.1:3000"},
                                 {"node_id", "desktop-node-x"},
                                 {"local_project",
                                  {{"id", "recent"},
                                   {"name", "Recent"},
                                   {"path", "/elsewhere"},
                                   {"connected_at", "2025-01-01T00:00:00.000Z"},
                                   {"last_opened_at", "2025-06-01T00:00:00.000Z"}}},
                                 {"local_projects",
                                  {{{"id", "linked"},
                                    {"name", "Linked"},
                                    {"path", (folders_ / "link").string()},
                                    {"connected_at", "2024-01-01T00:00:00.000Z"},
                                    {"last_opened_at", "2024-01-01T00:00:00.000Z"}},
                                   {{"id", "known"},
                                    {"name", "Old name"},
                                    {"path", full},
                                    {"connected_at", "2024-02-01T00:00:00.000Z"},
                                    {"last_opened_at", "2024-02-01T00:00:00.000Z"}},
                                   {{"id", "recent"},
                                    {"name", "Recent"},
                                    {"path", "/elsewhere"},
                                    {"connected_at", "2025-01-01T00:00:00.000Z"},
                                    {"last_opened_at", "2025-06-01T00:00:00.000Z"}}}}};
  // Must be written before the application is built, which takes up the stored projects.
  write_file(config_file(), stored.dump());
  ShellApp app;
  // The link resolves to the folder full and so finds the record known. The record linked stores
  // the link's own path and does not match, although it leads to the same place.
  choose(app, folders_ / "link");
  const nlohmann::json project = app.ok("connect_local_project");
  EXPECT_EQ(project["id"], "known");
  // The stored name is kept and not replaced by the folder's name, full.
  EXPECT_EQ(project["name"], "Old name");
  EXPECT_EQ(project["path"], full);
  EXPECT_EQ(project["connected_at"], "2024-02-01T00:00:00.000Z");
  // Times of this fixed width and zone sort as text just as they do in time, so comparing strings
  // is enough.
  EXPECT_GT(project["last_opened_at"].get<std::string>(), "2025-06-01T00:00:00.000Z");
  EXPECT_TRUE(app.runtime().message_boxes().empty());

  const nlohmann::json list = app.ok("list_local_projects");
  // Still three: the known record was updated and no fourth one added.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], project);
  EXPECT_EQ(list[1]["id"], "recent");
  // Most recently opened first: known was opened just now, then comes recent, and linked is the
  // oldest.
  EXPECT_EQ(list[2]["id"], "linked");
  EXPECT_EQ(app.ok("get_local_project"), project);
  EXPECT_EQ(nlohmann::json::parse(read_file(config_file()))["local_project"], project);
}

TEST_F(ProjectFolderTest, FoldersThatCannotBeListedAndForeignLocationsFail) {
  ShellApp app;
  // With yes prepared, a question could not be what stops the commands.
  answer_boxes(app, true);
  struct Case {
    hostkit::FileLocation choice;
    std::string error_start;
  };
  // The first two resolve to a path but cannot be listed, one being missing and the other a file.
  // The last two do not resolve at all: one is no file URL, and the other names a host.
  const Case cases[] = {
      {hostkit::FilePathLocation{(folders_ / "missing").string()},
       "Failed to inspect folder contents: "},
      {hostkit::FilePathLocation{(folders_ / "full" / "notes.txt").string()},
       "Failed to inspect folder contents: "},
      {hostkit::FileUrlLocation{"https://example.com/folder"},
       "Failed to resolve selected folder path: "},
      {hostkit::FileUrlLocation{"file://server/share"}, "Failed to resolve selected folder path: "},
  };
  for (const Case& c : cases) {
    choose(app, c.choice);
    for (const char* command : {"pick_project_local_folder", "connect_local_project"}) {
      const std::string error = app.refused(command);
      EXPECT_TRUE(error.starts_with(c.error_start)) << command << ": " << error;
    }
  }
  // The failure comes before the question, so the user is not asked about a folder that cannot be
  // used.
  EXPECT_TRUE(app.runtime().message_boxes().empty());
  EXPECT_EQ(app.ok("list_local_projects"), nlohmann::json::array());
  EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(ProjectFolderTest, AFailedSaveRejectsYetKeepsTheProjectActiveInMemory) {
  ShellApp app;
  // A folder in the place of config.json: nothing can be saved.
  fs::create_directories(config_file() / "blocker");
  choose(app, folders_ / "empty");
  for (int attempt = 0; attempt < 2; ++attempt) {  // a new folder, then the now known one
    const std::string error = app.refused("connect_local_project");
    EXPECT_TRUE(error.starts_with("Failed to write config: ")) << error;
    const nlohmann::json active = app.ok("get_local_project");
    EXPECT_EQ(active["path"], (folders_ / "empty").string());
    // On the second attempt the folder is found in memory, so the list still holds one entry and
    // no duplicate.
    EXPECT_EQ(app.ok("list_local_projects"), nlohmann::json::array({active}));
  }
  // A directory in the place of the file does not count as an existing configuration.
  EXPECT_FALSE(app.ok("get_bootstrap_state")["config_exists"]);
}

TEST_F(ProjectFolderTest, WithoutWindowMainTheDialogHasNoParent) {
  ShellApp app;
  // A second window is opened first, so that main is not the last one when it closes.
  ASSERT_EQ(app.ok("new_window"), nullptr);
  app.runtime().user_closes_window("main");
  ASSERT_FALSE(app.runtime().window("main"));
  choose(app, folders_ / "empty");
  // Runs the dialog task by itself, without a command around it, and waits at most five seconds.
  // Its result is the resolved path as text.
  const FolderDialogResult chosen =
      run_task(app.handle().async_runtime(), project_folder_dialog(app.handle(), "A title"),
               std::chrono::seconds(5));
  // The streamed part is evaluated only when the assertion fails, so error() is not called on a
  // good result.
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(*chosen, (folders_ / "empty").string());
  const auto dialogs = app.runtime().folder_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "A title");
  // With main gone the dialog still opens and takes no other window as its parent, although one is
  // open.
  EXPECT_EQ(dialogs[0].parent_window, std::nullopt);
}

}  // namespace
}  // namespace kivo::testing
