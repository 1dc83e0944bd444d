/*
 * Checks that one folder reached by different spellings gets one canonical path and that a missing
 * path gets none. The fixture builds a small folder tree under the temporary directory before each
 * test and deletes it afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "src/platform/canonical_path.h"

namespace {

namespace fs = std::filesystem;

class CanonicalPath : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kivo-canonical-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left under the same name.
    fs::remove_all(root_);
    fs::create_directories(root_ / "project" / "sub");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(CanonicalPath, ResolvesDotsToTheSameFolder) {
  const auto direct = kivo::platform::canonical_path((root_ / "project").string());
  // "sub" has to exist here, because POSIX resolves it before stepping back with "..".
  const auto dotted = kivo::platform::canonical_path((root_ / "project" / "sub" / "..").string());
  ASSERT_TRUE(direct.has_value());
  ASSERT_TRUE(dotted.has_value());
  EXPECT_EQ(*direct, *dotted);
#ifdef _WIN32
  // Searching backwards from position 0 can match only at the start, so this tests for the
  // extended-length prefix.
  EXPECT_EQ(direct->rfind("\\\\?\\", 0), 0u) << *direct;
#else
  EXPECT_EQ(direct->front(), '/');
#endif
  EXPECT_EQ(fs::path(*direct).filename(), "project");
}

TEST_F(CanonicalPath, MissingPathHasNoCanonicalForm) {
  EXPECT_FALSE(kivo::platform::canonical_path((root_ / "missing").string()).has_value());
}

#ifndef _WIN32
TEST_F(CanonicalPath, ResolvesLinks) {
  fs::create_directory_symlink(root_ / "project", root_ / "link");
  EXPECT_EQ(kivo::platform::canonical_path((root_ / "link").string()),
            kivo::platform::canonical_path((root_ / "project").string()));
}
#endif

}  // namespace
