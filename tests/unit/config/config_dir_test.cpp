/*
 * Checks where the config directory lies, how a directory under the earlier name is taken over,
 * and the recursive copy that stands in when a rename is impossible. The first tests call these
 * steps directly on temporary folders. The later ones go through app_config_dir() and the load and
 * save functions, steered by environment variables that ScopedEnv puts back. They rely on nothing
 * in this process having cached the directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "src/config/config_dir.h"
#include "src/config/config_store.h"
#include "src/platform/config_dir.h"
#include "tests/unit/config/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kivo {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

TEST(CopyDirRecursive, CopiesTheTreeAndKeepsTheSource) {
  TempDir dir;
  const fs::path source = dir.path() / "old";
  write_bytes(source / "config.json", "{}");
  write_bytes(source / "logs" / "deep" / "frontend_debug.log", "line\n");
  fs::create_directories(source / "empty");
  // Neither "new" nor "config" exists yet, so the copy has to create the parents as well.
  const fs::path target = dir.path() / "new" / "config";
  ASSERT_TRUE(copy_dir_recursive(source, target).has_value());
  EXPECT_EQ(read_bytes(target / "config.json"), "{}");
  EXPECT_EQ(read_bytes(target / "logs" / "deep" / "frontend_debug.log"), "line\n");
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  EXPECT_EQ(read_bytes(source / "config.json"), "{}");
}

TEST(CopyDirRecursive, SingleFileSource) {
  TempDir dir;
  write_bytes(dir.path() / "one.txt", "1");
  // For a single file the target is the new file's own name, not a folder to put it in.
  ASSERT_TRUE(copy_dir_recursive(dir.path() / "one.txt", dir.path() / "x" / "two.txt"));
  EXPECT_EQ(read_bytes(dir.path() / "x" / "two.txt"), "1");
}

TEST(CopyDirRecursive, MissingSourceFails) {
  TempDir dir;
  EXPECT_FALSE(copy_dir_recursive(dir.path() / "absent", dir.path() / "target").has_value());
}

#ifndef _WIN32
TEST(CopyDirRecursive, LinksAreCopiedAsFilesNeverDescended) {
  TempDir dir;
  const fs::path source = dir.path() / "old";
  write_bytes(dir.path() / "outside" / "secret.txt", "s");
  write_bytes(source / "a.txt", "a");
  fs::create_symlink(source / "a.txt", source / "link.txt");
  fs::create_directory_symlink(dir.path() / "outside", source / "zz-link-dir");
  const fs::path target = dir.path() / "new";
  // The link to a folder cannot be copied as a file: the copy stops there, and what was
  // copied before stays.
  EXPECT_FALSE(copy_dir_recursive(source, target).has_value());
  // A copy that followed the link would have brought the file from outside into the target.
  EXPECT_FALSE(fs::exists(target / "zz-link-dir" / "secret.txt"));
  // The order of directory entries is not fixed, so a.txt may or may not have been copied before
  // the stop; only the target folder is certain.
  EXPECT_TRUE(fs::exists(target));
}

TEST(CopyDirRecursive, FileLinkCopiesItsContent) {
  TempDir dir;
  const fs::path source = dir.path() / "old";
  write_bytes(source / "a.txt", "a");
  fs::create_symlink(source / "a.txt", source / "link.txt");
  ASSERT_TRUE(copy_dir_recursive(source, dir.path() / "new").has_value());
  // The copy is a plain file with the content, so it does not depend on the old directory, which
  // may go away.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "new" / "link.txt"));
  EXPECT_EQ(read_bytes(dir.path() / "new" / "link.txt"), "a");
}
#endif

TEST(MoveLegacyConfigDir, RenamesWhenTheNewDirectoryIsMissing) {
  TempDir dir;
  const fs::path legacy = dir.path() / "sorn-desktop";
  // The parent "nested" is missing, and a rename does not create parents, so the move must do it
  // first.
  const fs::path current = dir.path() / "nested" / "kivo-desktop";
  write_bytes(legacy / "config.json", R"({"server_url":"http://legacy","node_id":"n"})");
  move_legacy_config_dir(legacy, current);
  EXPECT_FALSE(fs::exists(legacy));
  const LoadedConfig loaded = load_app_config_from(current);
  EXPECT_TRUE(loaded.config_exists);
  EXPECT_EQ(loaded.config.server_url, "http://legacy");
}

TEST(MoveLegacyConfigDir, NothingMovesWhenBothExist) {
  TempDir dir;
  const fs::path legacy = dir.path() / "sorn-desktop";
  const fs::path current = dir.path() / "kivo-desktop";
  write_bytes(legacy / "config.json", "legacy");
  // The new directory exists but has no config.json: the folder alone decides that nothing moves,
  // and the old file is not merged in.
  write_bytes(current / "other.txt", "current");
  move_legacy_config_dir(legacy, current);
  EXPECT_EQ(read_bytes(legacy / "config.json"), "legacy");
  EXPECT_FALSE(fs::exists(current / "config.json"));
}

TEST(MoveLegacyConfigDir, NothingHappensWithoutALegacyDirectory) {
  TempDir dir;
  move_legacy_config_dir(dir.path() / "sorn-desktop", dir.path() / "a" / "kivo-desktop");
  // Not even the parent of the new directory is created when there is nothing to move.
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
}

#ifndef _WIN32
TEST(MoveLegacyConfigDir, CopiesWhenRenameCannotCrossFileSystems) {
  struct stat shm {};
  struct stat tmp {};
  // A rename fails only between different file systems, so equal device numbers would let it
  // succeed and the copy would never run.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
  }
  TempDir legacy_root("/dev/shm");
  TempDir current_root;
  const fs::path legacy = legacy_root.path() / "sorn-desktop";
  const fs::path current = current_root.path() / "kivo-desktop";
  write_bytes(legacy / "config.json", "legacy");
  write_bytes(legacy / "sub" / "f", "f");
  move_legacy_config_dir(legacy, current);
  EXPECT_EQ(read_bytes(current / "config.json"), "legacy");
  EXPECT_EQ(read_bytes(current / "sub" / "f"), "f");
  // Unlike the rename, the copy keeps the old directory. On the next start both exist, and then
  // nothing moves.
  EXPECT_EQ(read_bytes(legacy / "config.json"), "legacy") << "a copy leaves the source";
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string, since the pointer from getenv may not outlive the
    // next setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable for the duration of the test.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means the variable was not set before, which is not the same as set to an
    // empty text.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Not owned: the name must outlive this object, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PerUserConfigDir, FollowsXdgConfigHome) {
  const platform::ApplicationNames names{"app", "kivo", "kivo-desktop"};
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/conf");
    EXPECT_EQ(platform::per_user_config_dir(names), fs::path("/xdg/conf/kivo-desktop"));
  }
  ScopedEnv home("HOME", "/home/someone");
  // Unset and relative values are treated alike: both fall back to .config under HOME. The cast
  // gives both list entries the same type.
  for (const char* value : {static_cast<const char*>(nullptr), "relative/conf"}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", value);
    EXPECT_EQ(platform::per_user_config_dir(names), fs::path("/home/someone/.config/kivo-desktop"));
  }
}

TEST(AppConfigDir, MovesTheEarlierProductsDirectoryBeforeReading) {
  TempDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  write_bytes(dir.path() / "sorn-desktop" / "config.json",
              R"({"server_url":"http://legacy","node_id":"n"})");
  // This first call does the move; the calls after it find the directory under its new name.
  EXPECT_EQ(app_config_dir(), dir.path() / "kivo-desktop");
  EXPECT_EQ(config_file_path(), dir.path() / "kivo-desktop" / "config.json");
  EXPECT_FALSE(fs::exists(dir.path() / "sorn-desktop"));
  const LoadedConfig loaded = load_app_config();
  EXPECT_TRUE(loaded.config_exists);
  EXPECT_EQ(loaded.config.server_url, "http://legacy");
}

TEST(AppConfigDir, SaveAndLoadUseTheDirectory) {
  TempDir dir;
  // "conf" does not exist yet, so saving has to create the whole path.
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() / "conf").c_str());
  AppConfig config = default_app_config();
  config.node_id = "n";
  ASSERT_TRUE(save_config(config).has_value());
  EXPECT_TRUE(fs::exists(dir.path() / "conf" / "kivo-desktop" / "config.json"));
  EXPECT_EQ(load_app_config().config, config);
}
#else
TEST(PerUserConfigDir, RoamingAppDataFolder) {
  // On Windows the second and third names become nested folders with "config" inside, whereas
  // elsewhere the third name alone is used.
  const auto dir = platform::per_user_config_dir({"app", "kivo", "kivo-desktop"});
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(dir->is_absolute());
  EXPECT_EQ(dir->filename(), "config");
  EXPECT_EQ(dir->parent_path().filename(), "kivo-desktop");
  EXPECT_EQ(dir->parent_path().parent_path().filename(), "kivo");
}
#endif

}  // namespace
}  // namespace kivo
