/*
 * Checks that saving the config never silently loses what was there. A file the reader rejects
 * gives defaults at load and stays untouched; the next save copies its bytes to a dated file
 * beside it, reports that on stderr, and then writes the new config. Further tests cover the limit
 * on such copies, the removal of temporaries left by interrupted saves, which happens at load, and
 * saving through a symbolic link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/uuid.h"
#include "src/config/config_store.h"
#include "src/config/rejected_config.h"
#include "tests/unit/config/temp_dir.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

std::vector<fs::path> kept_copies(const fs::path& dir) {
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("config.json.rejected-")) {
      kept.push_back(entry.path());
    }
  }
  // Directory order is not fixed. The names differ only in their UTC time, so sorting by name puts
  // the oldest copy first.
  std::sort(kept.begin(), kept.end());
  return kept;
}

AppConfig own_server() {
  // Differs from the defaults in the server address, so a test can tell a saved file from a
  // default one.
  AppConfig config = default_app_config();
  config.server_url = "https://chat.example.test";
  return config;
}

struct RejectedCase {
  const char* name;
  std::string bytes;
  const char* reason;  // a part of the reader's reason
};

std::string random_bytes(std::size_t size) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. The
  // distribution is over int because the standard does not allow char types there.
  std::mt19937 generator(15);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(byte(generator));
  return bytes;
}

std::vector<RejectedCase> rejected_cases() {
  // Each input fails for a reason of its own: no JSON at all, a string that never closes, a byte
  // order mark that is not skipped, and a lead byte C3 followed by 28, which can't continue it.
  // The large random input shows that size does not stop the copy.
  return {
      {"garbage", "server_url = https://chat.example.test", "at byte 0"},
      {"truncated", R"({"server_url": "https://chat.example.test", "window_ti)",
       "EOF while parsing"},
      {"byte_order_mark", "\xEF\xBB\xBF{\"server_url\": \"https://chat.example.test\"}",
       "at byte 0"},
      {"invalid_utf8", "{\"server_url\": \"https://chat.example.test/\xC3\x28\"}",
       "not valid UTF-8"},
      {"random_10mb", random_bytes(10 * 1024 * 1024), "not valid UTF-8"},
  };
}

// The reader's verdict stands (defaults, nothing written at load), but the first save keeps
// the rejected bytes beside the new file and says so in one line.
TEST(RejectedConfig, IsKeptBesideTheNewFileBeforeItIsWrittenOver) {
  for (const RejectedCase& input : rejected_cases()) {
    SCOPED_TRACE(input.name);
    TempDir dir;
    const fs::path file = dir.path() / "config.json";
    write_bytes(file, input.bytes);

    const LoadedConfig loaded = load_app_config_from(dir.path());
    EXPECT_FALSE(loaded.config_exists);
    EXPECT_EQ(loaded.config.server_url, default_app_config().server_url);
    // Loading only reads: the rejected bytes are still in place and no copy exists until something
    // is saved.
    EXPECT_EQ(read_bytes(file), input.bytes);
    EXPECT_TRUE(kept_copies(dir.path()).empty());

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(save_config_to(dir.path(), own_server()));
    const std::string said = ::testing::internal::GetCapturedStderr();

    const auto kept = kept_copies(dir.path());
    // An assertion that stops the test, because kept[0] is used below.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_bytes(kept[0]), input.bytes);
    EXPECT_NE(read_bytes(file).find("https://chat.example.test"), std::string::npos);
    // Exactly one line, which must name the config file, the copy and the reader's reason.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
    EXPECT_NE(said.find(kept[0].string()), std::string::npos) << said;
    EXPECT_NE(said.find(input.reason), std::string::npos) << said;
    // The name carries the UTC time: "config.json.rejected-20250131T090507.042Z".
    EXPECT_EQ(kept[0].filename().string().size(), std::string("config.json.rejected-").size() +
                                                      std::string("20250131T090507.042Z").size());

    // The next save writes over a valid file: nothing more is kept or said.
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(save_config_to(dir.path(), own_server()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kept_copies(dir.path()).size(), 1u);
  }
}

TEST(RejectedConfig, OnlyTheNewestFiveAreKept) {
  TempDir dir;
  const fs::path file = dir.path() / "config.json";
  for (int i = 1; i <= 7; ++i) {
    // The save before left a valid file, so it has to be broken again for each round.
    write_bytes(file, "broken " + std::to_string(i));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(save_config_to(dir.path(), own_server()));
    (void)::testing::internal::GetCapturedStderr();
  }
  const auto kept = kept_copies(dir.path());
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(KEPT_REJECTED_CONFIGS));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Seven rounds with five copies kept leave "broken 3" to "broken 7", oldest first. This holds
    // only if copies made in quick succession still get names that sort in the order of the saves.
    EXPECT_EQ(read_bytes(kept[i]), "broken " + std::to_string(i + 3));
  }
}

TEST(RejectedConfig, MissingOrValidFilesAreNotKept) {
  TempDir dir;
  ::testing::internal::CaptureStderr();
  // The first save finds no file and the second finds a valid one; neither case calls for a copy.
  ASSERT_TRUE(save_config_to(dir.path(), own_server()));
  ASSERT_TRUE(save_config_to(dir.path(), default_app_config()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(kept_copies(dir.path()).empty());
}

// --- temporaries of interrupted saves ----------------------------------------------------

void write_aged(const fs::path& file, std::chrono::seconds age) {
  write_bytes(file, "partial");
  // Has to come after the write, which would set the time to now again.
  fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

TEST(ConfigTemporaries, StaleOnesOfOurOwnAreRemovedAtStartUp) {
  TempDir dir;
  const std::string uuid = base::new_uuid_v4();
  const fs::path stale = dir.path() / (".config.json." + uuid + ".tmp");
  const fs::path young = dir.path() / (".config.json." + base::new_uuid_v4() + ".tmp");
  // Each name misses one part of the pattern: the UUID, the config file's name, or the leading
  // dot. They are made an hour old, so their age can't be what keeps them.
  const std::vector<fs::path> foreign = {
      dir.path() / ".config.json.not-a-uuid.tmp",
      dir.path() / (".other.json." + base::new_uuid_v4() + ".tmp"),
      dir.path() / ("config.json." + base::new_uuid_v4() + ".tmp"),
  };
  // 61 seconds counts as stale and 5 seconds does not.
  write_aged(stale, std::chrono::seconds(61));
  write_aged(young, std::chrono::seconds(5));
  for (const auto& file : foreign)
    write_aged(file, std::chrono::hours(1));
  // A folder whose name fits the pattern in full: only its being a folder protects it when the
  // time below can be set.
  const fs::path folder = dir.path() / (".config.json." + base::new_uuid_v4() + ".tmp");
  fs::create_directory(folder);
  // Windows (Wine) does not let a folder's time be set this way; there the folder is young
  // and kept for that reason as well.
  std::error_code ignored;
  // The overload with an error code keeps a refused time change from throwing and ending the test.
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1), ignored);

  (void)load_app_config_from(dir.path());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));  // perhaps another instance's save in flight
  for (const auto& file : foreign)
    EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(folder));
}

TEST(ConfigTemporaries, ASaveLeavesNoTemporaryBehind) {
  TempDir dir;
  ASSERT_TRUE(save_config_to(dir.path(), own_server()));
  ASSERT_TRUE(save_config_to(dir.path(), default_app_config()));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Comparing the whole listing catches any leftover, whatever its name.
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

TEST(ConfigSymlink, SavingThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need privileges the Windows test prefix does not have";
#else
  TempDir dir;
  const fs::path real_dir = dir.path() / "dotfiles";
  const fs::path real = real_dir / "kivo.json";
  write_bytes(real, R"({"server_url": "http://127.0.0.1:4000"})");
  const fs::path config_dir = dir.path() / "config";
  fs::create_directories(config_dir);
  // A relative target is resolved from the folder that holds the link, so this leads from "config"
  // up and into "dotfiles", whatever the working directory is.
  fs::create_symlink("../dotfiles/kivo.json", config_dir / "config.json");

  ASSERT_TRUE(save_config_to(config_dir, own_server()));
  // Renaming a new file onto config.json itself would have replaced the link with a plain file.
  EXPECT_TRUE(fs::is_symlink(config_dir / "config.json"));
  EXPECT_NE(read_bytes(real).find("https://chat.example.test"), std::string::npos);
  std::vector<std::string> beside_target;
  for (const auto& entry : fs::directory_iterator(real_dir))
    beside_target.push_back(entry.path().filename().string());
  // Nothing else may be left in the linked file's folder either, such as a temporary from the
  // save.
  EXPECT_EQ(beside_target, std::vector<std::string>{"kivo.json"});
  EXPECT_EQ(load_app_config_from(config_dir).config.server_url, "https://chat.example.test");

  // A dangling link is written through too: the file it names comes into being.
  fs::remove(real);
  // Only the file is gone; its folder still exists, so the save can create the file at the place
  // the link names.
  ASSERT_TRUE(save_config_to(config_dir, default_app_config()));
  EXPECT_TRUE(fs::is_symlink(config_dir / "config.json"));
  EXPECT_TRUE(fs::is_regular_file(real));
#endif
}

}  // namespace
}  // namespace kivo
