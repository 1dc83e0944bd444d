/*
 * Checks that a line is written with one line feed added, even when empty.
 */
#include <gtest/gtest.h>

#include "base/stderr_line.h"

namespace {

TEST(StderrLine, WritesTheLineWithALineFeed) {
  testing::internal::CaptureStderr();
  base::write_stderr_line("[KIVO DEBUG] hello");
  base::write_stderr_line("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[KIVO DEBUG] hello\n\n");
}

}  // namespace
