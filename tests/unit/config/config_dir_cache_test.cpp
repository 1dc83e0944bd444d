/*
 * Checks that the config directory is worked out anew on each call until cache_app_config_dir()
 * fixes it. The cache is never reset here, so a later test in the same process would go on seeing
 * this directory whatever it set in the environment.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "src/config/config_dir.h"
#include "tests/unit/config/temp_dir.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

TEST(AppConfigDirCache, FixedFromTheFirstStepOfTheSetupHook) {
  TempDir first;
  TempDir second;
  ::setenv("XDG_CONFIG_HOME", first.path().c_str(), 1);
  // Before the cache is filled each call looks again.
  ::setenv("XDG_CONFIG_HOME", second.path().c_str(), 1);
  EXPECT_EQ(app_config_dir(), second.path() / "kivo-desktop");
  ::setenv("XDG_CONFIG_HOME", first.path().c_str(), 1);
  EXPECT_EQ(app_config_dir(), first.path() / "kivo-desktop");

  EXPECT_EQ(cache_app_config_dir(), first.path() / "kivo-desktop");
  ::setenv("XDG_CONFIG_HOME", second.path().c_str(), 1);
  // The changed variable no longer counts, not even for a second call of the caching function.
  EXPECT_EQ(app_config_dir(), first.path() / "kivo-desktop");
  EXPECT_EQ(cache_app_config_dir(), first.path() / "kivo-desktop");
  EXPECT_EQ(config_file_path(), first.path() / "kivo-desktop" / "config.json");

  // Once cached, no further move of the earlier product's directory is attempted.
  write_bytes(second.path() / "sorn-desktop" / "config.json", "{}");
  (void)app_config_dir();
  EXPECT_TRUE(fs::exists(second.path() / "sorn-desktop" / "config.json"));
  // This directory was looked up before caching too, so looking up alone creates nothing.
  EXPECT_FALSE(fs::exists(second.path() / "kivo-desktop"));
}

}  // namespace
}  // namespace kivo
