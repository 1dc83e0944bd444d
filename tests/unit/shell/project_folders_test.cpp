/*
 * Follows a folder dialog's answer to a stored project: a location becomes a local path, the reply
 * goes through a sender that delivers once, the chosen folder is inspected and perhaps confirmed,
 * and the project is put into the configuration. The earlier tests work on plain strings and
 * values, while the fixture at the end builds real folders under the temp directory. Expected
 * paths differ by platform, so the tables and one helper switch on _WIN32. Tasks go through
 * run_task, which hands back their result for comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "src/commands/project_folder_commands.h"
#include "src/commands/project_folder_dialog.h"
#include "src/platform/local_path.h"
#include "tests/support/run_task.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// u8string gives char8_t units, which don't convert to std::string, so the bytes are copied over.
// The result is UTF-8 on every platform, where path.string() would use the native narrow encoding
// on Windows.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// An existing folder in the form the system resolves it to: on Windows the extended-length
// form of its final path.
std::string resolved(const fs::path& path) {
#ifdef _WIN32
  // Only the prefix is added and nothing is looked up, so the path passed in must be canonical
  // already. SetUp sees to that for root_.
  return "\\\\?\\" + utf8(path);
#else
  return utf8(path);
#endif
}

// The value of a result that must have one.
template <typename T>
T value(const std::expected<T, std::string>& result) {
  // The macro evaluates its message only when the check fails, so error() isn't called on a result
  // that holds a value.
  EXPECT_TRUE(result) << result.error();
  // EXPECT_TRUE lets the test go on after a failure, so a default T stands in for the absent
  // value; T must be default constructible.
  return result.value_or(T{});
}

struct NameCase {
  std::string path;
  std::string name;
};

// A trailing separator or a final dot is skipped, so /home/me/project/. still gives project. A
// root, a drive, a bare network share or a final .. has no name of its own, and the whole path
// comes back unchanged; on Windows \\server\share is such a root and only docs below it is a name.
TEST(FolderDisplayName, IsTheLastNamedComponentOrTheWholePath) {
  const std::vector<NameCase> cases = {
#ifdef _WIN32
      {"\\\\?\\C:\\Users\\me\\project", "project"},
      {"\\\\?\\C:\\", "\\\\?\\C:\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"D:\\work\\site\\", "site"},
      {"D:/work/site", "site"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\docs", "docs"},
      {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
      {"\\\\?\\UNC\\server\\share\\docs", "docs"},
#else
      {"/home/me/project", "project"},
      {"/home/me/project/", "project"},
      {"/home/me/project/.", "project"},
      {"/", "/"},
      {"//", "//"},
      {"/home/..", "/home/.."},
      {"relative", "relative"},
      {"/srv/\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      // A last component that is not text: the whole path, made text.
      {"/srv/bad\xFF", "/srv/bad\xEF\xBF\xBD"},
#endif
      {".", "."},
      {"", ""},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(folder_display_name(c.path), c.name) << c.path;
  }
}

struct LocationCase {
  hostkit::FileLocation location;
  std::optional<std::string> path;  // none: the location names no local path
};

// A path location is passed on as it is, even if it doesn't look like a path. A file URL is
// percent-decoded and accepted with an empty host or localhost; another host, another scheme or
// unparsable text gives none. So does a decoded zero byte in the POSIX rows, and a path without a
// drive letter in the Windows rows, where C%3A counts as a drive.
TEST(LocalFolderPath, TakesPathsAndLocalFileUrlsOnly) {
  using hostkit::FilePathLocation;
  using hostkit::FileUrlLocation;
  const std::vector<LocationCase> cases = {
      {FilePathLocation{"whatever is chosen"}, "whatever is chosen"},
#ifdef _WIN32
      {FileUrlLocation{"file:///C:/Users/me/my%20project"}, "C:\\Users\\me\\my project"},
      {FileUrlLocation{"file://localhost/D:/x"}, "D:\\x"},
      {FileUrlLocation{"file:///C:/"}, "C:\\"},
      {FileUrlLocation{"file:///C%3A/x"}, "C:\\x"},
      {FileUrlLocation{"file:///x/y"}, std::nullopt},
#else
      {FileUrlLocation{"file:///home/me/my%20project"}, "/home/me/my project"},
      {FileUrlLocation{"file://localhost/srv/x"}, "/srv/x"},
      {FileUrlLocation{"FILE:///srv/%C3%A9"}, "/srv/\xC3\xA9"},
      {FileUrlLocation{"file:///"}, "/"},
      {FileUrlLocation{"file:///srv/a%00b"}, std::nullopt},
#endif
      {FileUrlLocation{"file://server/share/x"}, std::nullopt},
      {FileUrlLocation{"https://example.com/x"}, std::nullopt},
      {FileUrlLocation{"not a url"}, std::nullopt},
  };
  for (const LocationCase& c : cases) {
    const auto path = local_folder_path(c.location);
    const std::string shown = std::visit(
        [](const auto& l) -> std::string {
          // The two alternatives keep their text in differently named members. With a plain if,
          // both branches would have to compile for both types.
          if constexpr (std::is_same_v<std::decay_t<decltype(l)>, hostkit::FilePathLocation>) {
            return l.path;
          } else {
            return l.url;
          }
        },
        c.location);
    if (c.path) {
      EXPECT_EQ(path, *c.path) << shown;
    } else {
      EXPECT_FALSE(path) << shown << " gave " << path.value_or("");
    }
  }
}

TEST(FolderReply, ADroppedSenderClosesTheChannelAndOnlyTheFirstReplyCounts) {
  std::vector<FolderReply> received;
  auto record = [&received](FolderReply reply) { received.push_back(std::move(reply)); };

  { FolderReplySender dropped(record); }
  ASSERT_EQ(received.size(), 1u);
  ASSERT_FALSE(received[0]);
  EXPECT_EQ(received[0].error(), "channel closed");
  // Receiving the reply puts a prefix in front of the sender's own error text, so the cause stays
  // readable.
  EXPECT_EQ(receive_folder_reply(received[0]).error(),
            "Folder picker did not return a result: channel closed");

  received.clear();
  {
    // The sender is shared because the test keeps a reference for a second send after the callback
    // has used it. The block ends before the count is checked, so destroying sender and callback
    // is covered too: it must not add "channel closed" after a real reply.
    auto sender = std::make_shared<FolderReplySender>(record);
    const hostkit::FolderDialogCallback callback = folder_picker_callback(sender);
    callback(hostkit::FilePathLocation{"/chosen"});
    // The callback has already delivered the one reply, so this send reports false and its empty
    // answer must not reach received.
    EXPECT_FALSE(sender->send(std::nullopt));
  }
  ASSERT_EQ(received.size(), 1u);
  ASSERT_TRUE(received[0] && received[0]->has_value());
  EXPECT_EQ(value(receive_folder_reply(received[0])), std::optional<std::string>("/chosen"));
}

// An empty reply is a success without a path, whereas a location that names no local folder is an
// error. Callers can thus tell no choice from an unusable one.
TEST(FolderReply, BecomesTheDialogsResult) {
  EXPECT_EQ(value(receive_folder_reply(std::optional<hostkit::FileLocation>())),
            std::optional<std::string>());
  const auto remote = receive_folder_reply(
      std::optional<hostkit::FileLocation>(hostkit::FileUrlLocation{"https://example.com/x"}));
  ASSERT_FALSE(remote);
  EXPECT_TRUE(remote.error().starts_with("Failed to resolve selected folder path: "))
      << remote.error();
}

// Only id and path vary between records. The other fields are fixed, so two records made from the
// same arguments compare equal as a whole.
LocalProjectConfig record(std::string id, std::string path) {
  return LocalProjectConfig{std::move(id), "n", std::move(path), "c", "l"};
}

// The list starts as /p, /P, /p. Upserting /p overwrites index 0 alone, so the duplicate at index
// 2 survives and the size stays 3; /p/ matches nothing and becomes the fourth entry. In both cases
// local_project is set to the record passed in.
TEST(UpsertActiveProject, ReplacesTheFirstExactPathMatchOrAppends) {
  AppConfig config;
  config.local_projects = {record("a", "/p"), record("b", "/P"), record("c", "/p")};
  upsert_active_project(config, record("new", "/p"));
  ASSERT_EQ(config.local_projects.size(), 3u);
  EXPECT_EQ(config.local_projects[0].id, "new");
  EXPECT_EQ(config.local_projects[1].id, "b");
  EXPECT_EQ(config.local_projects[2].id, "c");
  EXPECT_EQ(config.local_project, record("new", "/p"));

  // Letter case and a trailing separator make another path.
  upsert_active_project(config, record("other", "/p/"));
  ASSERT_EQ(config.local_projects.size(), 4u);
  EXPECT_EQ(config.local_projects[3].id, "other");
  EXPECT_EQ(config.local_project->id, "other");
}

// The path ends in the byte FF, which is not UTF-8, so the text has to show U+FFFD (EF BF BD) in
// its place.
TEST(UseExistingFolderQuestion, IsAWarningWithYesAndNoAndNoParent) {
  const hostkit::MessageBoxOptions box = use_existing_folder_question("/srv/a\xFF");
  EXPECT_EQ(box.title, "Use existing project folder?");
  EXPECT_EQ(box.text,
            "The folder '/srv/a\xEF\xBF\xBD' already contains files. Kivo will build into this "
            "folder and may update existing files. Continue?");
  EXPECT_EQ(box.level, hostkit::MessageLevel::Warning);
  EXPECT_EQ(box.buttons, hostkit::MessageButtons::YesNo);
  EXPECT_EQ(box.parent_window, std::nullopt);
}

// Gives each test its own folder tree, with one empty folder and one whose single entry is a
// hidden file, and keeps a record of the confirmations asked for.
class ChosenFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kivo-chosen-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted run may have left, since a stray file in "empty" would turn it into a
    // folder that needs confirmation.
    fs::remove_all(root_);
    fs::create_directories(root_ / "empty");
    fs::create_directories(root_ / "full");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test lists the folder. A dot file is used because hidden entries must count as content too.
    std::ofstream(root_ / "full" / ".hidden") << "x";
    // canonical requires an existing path, so it comes after the folders are made. It resolves
    // links in the temp directory's own path, which would otherwise make the expected paths differ
    // from the resolved ones.
    root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A confirmation that records the paths it was asked about.
  ConfirmFolder answer(bool yes) {
    // The captures live in the lambda object and not in the coroutine's frame, so the
    // ConfirmFolder must stay alive until its task has finished. The path is a by-value parameter
    // and is kept in the frame.
    return [this, yes](std::string path) -> hostkit::Task<bool> {
      asked_.push_back(std::move(path));
      co_return yes;
    };
  }

  fs::path root_;
  std::vector<std::string> asked_;
};

// The detour empty/../full must come out as full. Index 14 is the version digit in the text form
// of a UUID, so '4' means a random one, and a second call for the same folder must give a
// different id.
TEST_F(ChosenFolderTest, ProjectFromFolderUsesTheResolvedPathAndOneTimestamp) {
  const LocalProjectConfig project = project_from_folder(utf8(root_ / "empty" / ".." / "full"));
  EXPECT_EQ(project.path, resolved(root_ / "full"));
  EXPECT_EQ(project.name, "full");
  EXPECT_EQ(project.id.size(), 36u);
  EXPECT_EQ(project.id[14], '4');
  EXPECT_EQ(project.connected_at.size(), 24u);
  EXPECT_EQ(project.connected_at, project.last_opened_at);
  EXPECT_NE(project_from_folder(utf8(root_ / "full")).id, project.id);
}

// The empty folder is paired with a confirmation that would refuse, yet it is returned and asked_
// stays empty. For the full one a refusal is a success without a folder, not an error, and a yes
// returns it with is_non_empty set.
TEST_F(ChosenFolderTest, PickDescribesTheFolderAndAsksOnlyAboutOneWithEntries) {
  const auto empty =
      testing::run_task(pick_chosen_folder(std::optional(utf8(root_ / "empty")), answer(false)));
  ASSERT_TRUE(empty && *empty);
  // Comparing the dumped text of an ordered_json checks the order of the keys as well as their
  // values.
  EXPECT_EQ(to_json(**empty).dump(),
            nlohmann::ordered_json(
                {{"path", resolved(root_ / "empty")}, {"name", "empty"}, {"is_non_empty", false}})
                .dump());
  EXPECT_TRUE(asked_.empty());

  EXPECT_EQ(value(testing::run_task(
                pick_chosen_folder(std::optional(utf8(root_ / "full")), answer(false)))),
            std::optional<PickedFolder>());
  EXPECT_EQ(asked_, std::vector<std::string>{resolved(root_ / "full")});

  const auto full =
      testing::run_task(pick_chosen_folder(std::optional(utf8(root_ / "full")), answer(true)));
  ASSERT_TRUE(full && *full);
  EXPECT_TRUE((*full)->is_non_empty);
  EXPECT_EQ((*full)->path, resolved(root_ / "full"));
}

// An empty dialog reply and a dialog error both pass through, the error unchanged. A missing path
// and a regular file can't be listed, and that must fail before any question is put, hence the
// empty asked_ at the end.
TEST_F(ChosenFolderTest, PickPassesDialogOutcomesOnAndFailsOnUnlistableFolders) {
  EXPECT_EQ(value(testing::run_task(pick_chosen_folder(std::nullopt, answer(true)))),
            std::optional<PickedFolder>());
  EXPECT_EQ(testing::run_task(
                pick_chosen_folder(std::unexpected(std::string("dialog broke")), answer(true)))
                .error(),
            "dialog broke");
  for (const fs::path& path : {root_ / "missing", root_ / "full" / ".hidden"}) {
    const auto result =
        testing::run_task(pick_chosen_folder(std::optional(utf8(path)), answer(true)));
    ASSERT_FALSE(result) << path;
    EXPECT_TRUE(result.error().starts_with("Failed to inspect folder contents: "))
        << result.error();
  }
  EXPECT_TRUE(asked_.empty());
}

}  // namespace
}  // namespace kivo
