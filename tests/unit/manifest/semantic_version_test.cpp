/*
 * Runs parse_semantic_version on the built-in version, on a text with all five parts and on texts
 * it must refuse. The result holds a version or an error, so has_value() is asserted before any
 * field is read.
 */
#include "manifest/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/builtin_values.h"

namespace kivo::manifest {
namespace {

TEST(SemanticVersionTest, TheBuiltInVersionParses) {
  const auto version = parse_semantic_version(VERSION_TEXT);
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_EQ(version->major, 0U);
  EXPECT_EQ(version->minor, 1U);
  EXPECT_EQ(version->patch, 0U);
  EXPECT_EQ(version->pre_release, "");
  EXPECT_EQ(version->build_metadata, "");
}

TEST(SemanticVersionTest, PreReleaseAndBuildMetadata) {
  // The first hyphen opens the pre-release and the plus sign ends it; the later hyphen is part of
  // the build metadata.
  const auto version = parse_semantic_version("12.30.4-rc.1+build-5.x");
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_EQ(version->major, 12U);
  EXPECT_EQ(version->minor, 30U);
  EXPECT_EQ(version->patch, 4U);
  EXPECT_EQ(version->pre_release, "rc.1");
  EXPECT_EQ(version->build_metadata, "build-5.x");
}

TEST(SemanticVersionTest, MalformedTextsAreRefused) {
  // Includes a leading zero, empty parts and stray spaces. The last number is above the 64-bit
  // maximum of 18446744073709551615.
  const std::vector<std::string> bad{
      "",       "0.1",    "0.1.0.5",    "01.1.0", "0.1.x",  "0..0",    "-1.0.0",
      "0.1.0-", "0.1.0+", "0.1.0-a..b", " 0.1.0", "0.1.0 ", "0.1.0-ä", "99999999999999999999.0.0"};
  for (const auto& text : bad) {
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace kivo::manifest
