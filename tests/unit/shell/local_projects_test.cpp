/*
 * Checks the order of project records, their JSON form and the description of local folders.
 * Sorting compares the last-opened text byte by byte. The folder tests work on real files in a
 * temporary folder: validation describes any path in a struct, even a missing one, while
 * folder_is_empty returns an error when it cannot list the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/commands/local_project_commands.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// The fields that a test does not choose are the same in each record, so they cannot influence the
// order.
LocalProjectConfig project(std::string id, std::string last_opened) {
  return LocalProjectConfig{std::move(id), "n", "/p", "2024-01-01T00:00:00.000Z",
                            std::move(last_opened)};
}

TEST(ProjectOrder, NewestFirstStableAndEmptyLast) {
  // b1 and b2 have equal times and must keep their input order. "2024-05-01" is a prefix of their
  // text, so it counts as older and follows them, yet it is newer than January's "a". Empty text
  // is the smallest value and goes last.
  std::vector<LocalProjectConfig> projects = {
      project("a", "2024-01-01T00:00:00.000Z"),  project("empty", ""),
      project("c", "2025-06-01T00:00:00.000Z"),  project("b1", "2024-05-01T00:00:00.000Z"),
      project("b2", "2024-05-01T00:00:00.000Z"), project("prefix", "2024-05-01")};
  sort_most_recent_first(projects);
  std::vector<std::string> ids;
  for (const auto& p : projects)
    ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "b1", "b2", "prefix", "a", "empty"}));
}

TEST(ProjectOrder, ComparesBytesNotCharacters) {
  // A byte above 0x7f sorts after every ASCII byte.
  std::vector<LocalProjectConfig> projects = {project("ascii", "z"), project("high", "\xC3\xA9")};
  sort_most_recent_first(projects);
  // The first byte, 0xC3, is 195 and "z" is 122. Compared as signed characters it would be -61 and
  // the order would turn round.
  EXPECT_EQ(projects[0].id, "high");
}

TEST(ProjectRecords, KeepTheirKeyOrder) {
  const LocalProjectConfig p{"id1", "Name", "/x", "c", "l"};
  // Comparing the dumped text, and not parsed values, is what makes the key order count.
  EXPECT_EQ(to_json(p).dump(),
            R"({"id":"id1","name":"Name","path":"/x","connected_at":"c","last_opened_at":"l"})");
  // The summary leaves out the path.
  EXPECT_EQ(to_json(summarize_project(p)).dump(),
            R"({"id":"id1","name":"Name","connected_at":"c","last_opened_at":"l"})");
  EXPECT_EQ(to_json(FolderValidation{"/x", true, false, false}).dump(),
            R"({"path":"/x","exists":true,"is_directory":false,"is_empty":false})");
}

class FolderValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kivo-folder-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The temporary folder may itself be reached through a link, so it is resolved first;
    // otherwise the expected paths would differ from the answered ones.
    root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(FolderValidationTest, DescribesFoldersFilesAndMissingPaths) {
  fs::create_directories(root_ / "empty");
  fs::create_directories(root_ / "hidden");
  // A hidden file is enough to make its folder count as not empty.
  std::ofstream(root_ / "hidden" / ".secret") << "x";
  std::ofstream(root_ / "file.txt") << "x";

  struct Case {
    std::string path;
    std::string answered;
    bool exists, is_directory, is_empty;
  };
  // An existing path is answered in the form the system resolves it to: on Windows the
  // extended-length form of its final path.
  const auto resolved = [](const fs::path& path) {
#ifdef _WIN32
    return "\\\\?\\" + path.string();
#else
    return path.string();
#endif
  };
  const std::string missing = (root_ / "missing").string();
  // Missing and empty paths come back as given, with every flag false. A file exists but is never
  // reported as empty. In the last case the dots are resolved, so the answer names "hidden" alone.
  const Case cases[] = {
      {(root_ / "empty").string(), resolved(root_ / "empty"), true, true, true},
      {(root_ / "hidden").string(), resolved(root_ / "hidden"), true, true, false},
      {(root_ / "file.txt").string(), resolved(root_ / "file.txt"), true, false, false},
      {missing, missing, false, false, false},
      {"", "", false, false, false},
      {(root_ / "empty" / ".." / "hidden").string(), resolved(root_ / "hidden"), true, true, false},
  };
  for (const Case& c : cases) {
    const FolderValidation v = validate_project_local_folder(c.path);
    EXPECT_EQ(v.path, c.answered) << c.path;
    EXPECT_EQ(v.exists, c.exists) << c.path;
    EXPECT_EQ(v.is_directory, c.is_directory) << c.path;
    EXPECT_EQ(v.is_empty, c.is_empty) << c.path;
  }
}

TEST_F(FolderValidationTest, FolderIsEmptyReportsUnlistableFolders) {
  auto result = folder_is_empty((root_ / "missing").string());
  ASSERT_FALSE(result);
  // Only the prefix is compared, because the rest of the text depends on the system.
  EXPECT_TRUE(result.error().starts_with("Failed to inspect folder contents: ")) << result.error();
}

}  // namespace
}  // namespace kivo
