/*
 * Checks the exact text config_to_text produces and how save_config_to brings it to disk. Failures
 * are provoked with real obstacles, such as a file or folder in the way, a read-only directory or
 * a limit on file size. The tests then check the error message, that what was there before is
 * intact and, in several cases, that no temporary file remains. Two tests also load the
 * configuration to see what a failed or a successful save means for the reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/config/config_reader.h"
#include "src/config/config_store.h"
#include "src/config/config_writer.h"
#include "tests/unit/config/temp_dir.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

namespace kivo {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The defaults as saved: fixed key order, two spaces per level, no line feed at the end. node_id
// is empty because the defaults carry no generated id.
constexpr const char* DEFAULT_TEXT =
    "{\n"
    "  \"server_url\": \"http://127.0.0.1:3000\",\n"
    "  \"window_title\": \"Kivo\",\n"
    "  \"node_id\": \"\",\n"
    "  \"show_menu_bar\": true,\n"
    "  \"hide_window_decorations\": false,\n"
    "  \"local_project\": null,\n"
    "  \"local_projects\": []\n"
    "}";

TEST(ConfigText, DefaultsExactly) {
  EXPECT_EQ(config_to_text(default_app_config()).value(), DEFAULT_TEXT);
}

TEST(ConfigText, ProjectsExactly) {
  AppConfig config = default_app_config();
  config.node_id = "desktop-node-1";
  config.show_menu_bar = false;
  config.hide_window_decorations = true;
  config.local_project = LocalProjectConfig{"i1", "One", "/one", "c1", "l1"};
  config.local_projects = {{"i1", "One", "/one", "c1", "l1"}, {"i2", "Two", "/two", "c2", "l2"}};
  EXPECT_EQ(config_to_text(config).value(),
            "{\n"
            "  \"server_url\": \"http://127.0.0.1:3000\",\n"
            "  \"window_title\": \"Kivo\",\n"
            "  \"node_id\": \"desktop-node-1\",\n"
            "  \"show_menu_bar\": false,\n"
            "  \"hide_window_decorations\": true,\n"
            "  \"local_project\": {\n"
            "    \"id\": \"i1\",\n"
            "    \"name\": \"One\",\n"
            "    \"path\": \"/one\",\n"
            "    \"connected_at\": \"c1\",\n"
            "    \"last_opened_at\": \"l1\"\n"
            "  },\n"
            "  \"local_projects\": [\n"
            "    {\n"
            "      \"id\": \"i1\",\n"
            "      \"name\": \"One\",\n"
            "      \"path\": \"/one\",\n"
            "      \"connected_at\": \"c1\",\n"
            "      \"last_opened_at\": \"l1\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"i2\",\n"
            "      \"name\": \"Two\",\n"
            "      \"path\": \"/two\",\n"
            "      \"connected_at\": \"c2\",\n"
            "      \"last_opened_at\": \"l2\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(ConfigText, Escapes) {
  AppConfig config = default_app_config();
  config.window_title = "q\" b\\ s/ \b\f\n\r\t \x01\x1f\x7f \xC3\xA9 C:\\x";
  const std::string text = config_to_text(config).value();
  EXPECT_NE(text.find(R"("window_title": "q\" b\\ s/ \b\f\n\r\t \u0001\u001f)"
                      "\x7f \xC3\xA9 C:\\\\x\",\n"),
            std::string::npos)
      << text;
  // What is written reads back as the same configuration.
  EXPECT_EQ(parse_app_config(text).value(), config);
}

// The message names the field but not which project holds it. save_config_to puts its own prefix
// in front and stops before any config.json appears.
TEST(ConfigText, RefusesTextThatIsNotUtf8) {
  AppConfig config = default_app_config();
  config.local_projects = {{"i", "n", "/bad\xFF", "c", "l"}};
  EXPECT_EQ(config_to_text(config).error(), "`path` is not valid UTF-8");
  TempDir dir;
  EXPECT_EQ(save_config_to(dir.path(), config).error(),
            "Failed to serialize config: `path` is not valid UTF-8");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.json"));
}

// The old file has over 5000 bytes, far more than the default text, so leftovers of it after the
// new content would break the comparison.
TEST(SaveConfig, CreatesMissingFoldersAndReplacesTheWholeFile) {
  TempDir dir;
  const auto config_dir = dir.path() / "a" / "b";
  // A valid file: a rejected one would be kept beside.
  write_bytes(config_dir / "config.json", R"({"server_url": ")" + std::string(5000, 'x') + R"("})");
  ASSERT_TRUE(save_config_to(config_dir, default_app_config()).has_value());
  EXPECT_EQ(read_bytes(config_dir / "config.json"), DEFAULT_TEXT);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(config_dir))
    ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file is gone";
}

// Saving reports an unknown directory as an error, whereas loading with std::nullopt falls back to
// the defaults.
TEST(SaveConfig, NoDirectory) {
  EXPECT_EQ(save_config_to(std::nullopt, default_app_config()).error(),
            "Could not determine config directory");
}

TEST(SaveConfig, BlockedConfigDirectory) {
  // A file stands where a folder on the way to the configuration directory should be.
  TempDir dir;
  write_bytes(dir.path() / "blocker", "x");
  const auto result = save_config_to(dir.path() / "blocker" / "kivo", default_app_config());
  ASSERT_FALSE(result.has_value());
  // The second half is the system's own wording, which differs between platforms, so it is fetched
  // at run time.
  const std::string expected =
      "Failed to create config dir: " + std::make_error_code(std::errc::not_a_directory).message();
  EXPECT_EQ(result.error(), expected);
  EXPECT_EQ(read_bytes(dir.path() / "blocker"), "x");
}

TEST(SaveConfig, BlockedConfigFile) {
  // A folder named config.json cannot be replaced by the file.
  TempDir dir;
  // The inner folder makes config.json a folder with content, and shows afterwards that the failed
  // save removed nothing from it.
  std::filesystem::create_directories(dir.path() / "config.json" / "inner");
  const auto result = save_config_to(dir.path(), default_app_config());
  ASSERT_FALSE(result.has_value());
#ifndef _WIN32
  EXPECT_EQ(result.error(),
            "Failed to write config: " + std::make_error_code(std::errc::is_a_directory).message());
#else
  // rfind with position 0 matches only at the very start, so this checks the prefix and leaves the
  // system's wording open.
  EXPECT_EQ(result.error().rfind("Failed to write config: ", 0), 0u) << result.error();
#endif
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "config.json" / "inner"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file is removed after the failure";
}

#ifndef _WIN32
TEST(SaveConfig, ReadOnlyDirectory) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  write_bytes(dir.path() / "config.json", "old");
  // Read and execute still allow listing the folder and opening files in it, but without write
  // permission no entry can be created or replaced.
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto result = save_config_to(dir.path(), default_app_config());
  // Permissions come back before the checks, because entries cannot be removed from a folder that
  // is not writable.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(result.error(), "Failed to write config: " +
                                std::make_error_code(std::errc::permission_denied).message());
  EXPECT_EQ(read_bytes(dir.path() / "config.json"), "old");
}

// Limits the size of files this process may write, so that writing config.json fails the
// same way for every user, the superuser included.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal has to be ignored before the limit is set, as its default action ends the
    // process. Once ignored, a write past the limit fails with EFBIG, which is
    // std::errc::file_too_large.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered; an ordinary process could not raise the hard one again.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse, so the low limit is not in force while the previous handler
  // is active. Both settings hold for the whole process, so an instance should live just as long
  // as the write under test.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST(SaveConfig, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string old_content = R"({"server_url": "http://old"})";
  // Has to happen before the limit applies, because this text is itself longer than 16 bytes.
  write_bytes(dir.path() / "config.json", old_content);
  {
    FileSizeLimit limit(16);
    EXPECT_EQ(
        save_config_to(dir.path(), default_app_config()).error(),
        "Failed to write config: " + std::make_error_code(std::errc::file_too_large).message());
  }
  EXPECT_EQ(read_bytes(dir.path() / "config.json"), old_content);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

// The text has no node id, so loading repairs it and tries to save, which the limit prevents. The
// loaded configuration still counts and keeps its new id of 13 + 36 = 49 characters, while the
// file stays without one.
TEST(LoadAppConfig, RepairWhoseSaveFailsStillCountsAsExisting) {
  TempDir dir;
  const std::string text = R"({"server_url":"http://a"})";
  write_bytes(dir.path() / "config.json", text);
  LoadedConfig loaded;
  {
    FileSizeLimit limit(16);
    loaded = load_app_config_from(dir.path());
  }
  EXPECT_TRUE(loaded.config_exists);
  EXPECT_EQ(loaded.config.server_url, "http://a");
  EXPECT_EQ(loaded.config.node_id.size(), 49u) << "the repair is kept in memory";
  EXPECT_EQ(read_bytes(dir.path() / "config.json"), text);
}

TEST(SaveConfig, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  write_bytes(dir.path() / "config.json", "old");
  // Owner-only access is narrower than what a new file usually gets, so a replacement that did not
  // take over the old permissions would normally show.
  const auto owner_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  std::filesystem::permissions(dir.path() / "config.json", owner_only);
  ASSERT_TRUE(save_config_to(dir.path(), default_app_config()).has_value());
  EXPECT_EQ(std::filesystem::status(dir.path() / "config.json").permissions(), owner_only);
}
#endif

// The title and the path bring quotes, a backslash and multi-byte characters through the round
// trip. With a node id set and the active project in the list, repair has nothing to do.
TEST(SaveConfig, SavedFileLoadsBackUnchanged) {
  TempDir dir;
  AppConfig config = default_app_config();
  config.node_id = "desktop-node-x";
  config.window_title = "Ünïcode \xE2\x80\x94 \"title\"";
  config.local_project = LocalProjectConfig{"i", "n", "C:\\p", "c", "l"};
  config.local_projects = {*config.local_project};
  ASSERT_TRUE(save_config_to(dir.path(), config).has_value());
  // Taken before the load, so the last check can tell whether loading wrote to the file.
  const std::string written = read_bytes(dir.path() / "config.json");
  const LoadedConfig loaded = load_app_config_from(dir.path());
  EXPECT_TRUE(loaded.config_exists);
  EXPECT_EQ(loaded.config, config);
  EXPECT_EQ(read_bytes(dir.path() / "config.json"), written) << "nothing to repair, no rewrite";
}

}  // namespace
}  // namespace kivo
