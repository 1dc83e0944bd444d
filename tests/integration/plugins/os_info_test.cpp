/*
 * Checks the conversion of POSIX locale names to language tags, and the system facts reported for
 * the platform the tests were built for.
 */
#include "framework/plugins/os/os_info.h"

#include <gtest/gtest.h>

namespace hostkit::plugins {
namespace {

TEST(OsInfo, PosixLocaleNamesBecomeLanguageTags) {
  // The encoding after the dot and the modifier after the at sign are dropped, and the underscore
  // becomes a hyphen.
  EXPECT_EQ(locale_from_posix("en_US.UTF-8"), "en-US");
  EXPECT_EQ(locale_from_posix("de_DE@euro"), "de-DE");
  EXPECT_EQ(locale_from_posix("fr"), "fr");
  // "C" and "POSIX" name no language, so there is no tag, with or without an encoding.
  EXPECT_EQ(locale_from_posix("C"), std::nullopt);
  EXPECT_EQ(locale_from_posix("C.UTF-8"), std::nullopt);
  EXPECT_EQ(locale_from_posix("POSIX"), std::nullopt);
  EXPECT_EQ(locale_from_posix(""), std::nullopt);
}

TEST(OsInfo, AnswersAgreeWithTheBuildTarget) {
#ifdef _WIN32
  EXPECT_EQ(os_platform(), "windows");
  EXPECT_EQ(os_family(), "windows");
  EXPECT_EQ(os_exe_extension(), "exe");
#else
  EXPECT_EQ(os_platform(), "linux");
  EXPECT_EQ(os_family(), "unix");
  EXPECT_EQ(os_exe_extension(), "");
#endif
  EXPECT_EQ(os_type(), os_platform());
  EXPECT_NE(os_version(), "");
  EXPECT_NE(os_version(), "unknown");
  const auto host = os_hostname();
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->empty());
}

}  // namespace
}  // namespace hostkit::plugins
