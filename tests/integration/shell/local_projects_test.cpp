/*
 * Checks the local project commands against a stored configuration with three projects, and the
 * folder check against real paths. The configuration is written before the ShellApp starts, and
 * answers are then compared with the file to show which commands save. The start page gets whole
 * project records, while chat pages get summaries without the path.
 */
#include <gtest/gtest.h>

#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

// The stored order is neither by time nor by its reverse, so a list that comes back newest first
// must have been sorted. The empty last_opened_at stands for a project that was never opened and
// sorts last.
constexpr const char* THREE_PROJECTS = R"({
  "server_url": "http://127.0.0.1:3000",
  "node_id": "desktop-node-x",
  "local_project": null,
  "local_projects": [
    {"id": "old", "name": "Old", "path": "/o", "connected_at": "c", "last_opened_at": "2024-01-01T00:00:00.000Z"},
    {"id": "never", "name": "Never", "path": "/n", "connected_at": "c", "last_opened_at": ""},
    {"id": "new", "name": "New", "path": "/w", "connected_at": "c", "last_opened_at": "2025-01-01T00:00:00.000Z"}
  ]
})";

// Keeps the order of the list, which is what the callers compare.
std::vector<std::string> ids(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const auto& entry : list)
    out.push_back(entry["id"]);
  return out;
}

TEST_F(ShellTest, ProjectsComeBackNewestFirstAndActivationStampsAndSaves) {
  write_file(config_file(), THREE_PROJECTS);
  ShellApp app;
  EXPECT_EQ(ids(app.ok("list_local_projects")), (std::vector<std::string>{"new", "old", "never"}));
  EXPECT_EQ(app.ok("get_local_project"), nullptr);

  EXPECT_EQ(app.refused("set_active_local_project", {{"projectId", "missing"}}),
            "Project not found");
  // A refused activation must not rewrite the file: even the layout of the text is unchanged.
  EXPECT_EQ(read_file(config_file()), THREE_PROJECTS);

  const nlohmann::json summary = app.ok("set_active_local_project", {{"projectId", "never"}});
  EXPECT_EQ(summary["id"], "never");
  EXPECT_FALSE(summary.contains("path"));
  // The stamp has the form 2025-01-01T00:00:00.000Z, which is 24 characters long. The current time
  // is later than both stored stamps, so the project moves from last to first in the next list.
  EXPECT_EQ(summary["last_opened_at"].get<std::string>().size(), 24u);
  EXPECT_EQ(ids(app.ok("list_local_projects")), (std::vector<std::string>{"never", "new", "old"}));
  EXPECT_EQ(app.ok("get_local_project")["path"], "/n");
  EXPECT_NE(read_file(config_file()).find("\"local_project\": {"), std::string::npos);

  EXPECT_EQ(app.ok("disconnect_local_project"), nullptr);
  EXPECT_EQ(app.ok("get_local_project"), nullptr);
  // Disconnecting clears the active project only; the list keeps its three entries.
  EXPECT_EQ(app.ok("list_local_projects").size(), 3u);
  EXPECT_NE(read_file(config_file()).find("\"local_project\": null"), std::string::npos);
}

TEST_F(ShellTest, ChatPagesSeeSummariesWithoutPaths) {
  write_file(config_file(), THREE_PROJECTS);
  ShellApp app;
  app.show_page(CHAT_PAGE);
  const nlohmann::json summaries = app.ok("list_local_project_summaries");
  EXPECT_EQ(ids(summaries), (std::vector<std::string>{"new", "old", "never"}));
  for (const auto& summary : summaries)
    EXPECT_FALSE(summary.contains("path"));
  EXPECT_EQ(app.ok("get_local_project_summary"), nullptr);
  EXPECT_EQ(app.refused("list_local_projects"), "Command list_local_projects not allowed by ACL");
}

TEST_F(ShellTest, ValidateProjectLocalFolderDescribesPaths) {
  // The root is resolved first, so the expected text matches even where the temporary directory is
  // reached through a symbolic link.
  const fs::path root = fs::canonical(config_root()) / "folders";
  fs::remove_all(root);
  fs::create_directories(root / "empty");
  write_file(root / "hidden" / ".git", "x");
  write_file(root / "file.txt", "x");
  ShellApp app;
  auto check = [&](const std::string& path, const std::string& answered, bool exists, bool dir,
                   bool empty) {
    EXPECT_EQ(
        app.ok("validate_project_local_folder", {{"path", path}}),
        (nlohmann::json{
            {"path", answered}, {"exists", exists}, {"is_directory", dir}, {"is_empty", empty}}))
        << path;
  };
  check((root / "empty").string(), (root / "empty").string(), true, true, true);
  // A folder holding only a dot file is not empty.
  check((root / "hidden").string(), (root / "hidden").string(), true, true, false);
  // Only a directory can be empty: a file and a missing path both answer false.
  check((root / "file.txt").string(), (root / "file.txt").string(), true, false, false);
  check((root / "nope").string(), (root / "nope").string(), false, false, false);
  check("", "", false, false, false);
  fs::remove_all(root);
}

}  // namespace
}  // namespace kivo::testing
