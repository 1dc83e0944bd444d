#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <string>
#include <vector>

#include "src/platform/process.h"

namespace {

// Runs one program to its end on a context of this thread.
std::expected<kivo::platform::ProcessOutput, std::string> capture(std::string program,
                                                                  std::vector<std::string> args) {
  asio::io_context context;
  auto result =
      asio::co_spawn(context, kivo::platform::run_and_capture(std::move(program), std::move(args)),
                     asio::use_future);
  context.run();
  return result.get();
}

// The child program's path as this platform's programs see it; under Wine the Unix path is
// reached through drive Z:.
std::string child_program() {
#ifdef _WIN32
  return std::string("Z:") + KIVO_CHILD_PROGRAM;
#else
  return KIVO_CHILD_PROGRAM;
#endif
}

TEST(Process, CapturesOutputsAndExitCode) {
  const std::vector<std::string> args{"3", "1", "plain"};
  auto result = capture(child_program(), args);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_EQ(result->standard_output, "[plain]\n");
  EXPECT_EQ(result->standard_error, "child stderr\n");
}

TEST(Process, ArgumentsArriveUnsplitAndUnchanged) {
  // Spaces, quotes, trailing backslashes and shell metacharacters must reach the program as
  // the same separate arguments: nothing is interpreted by a shell.
  const std::vector<std::string> args{"0",
                                      "1",
                                      "two words",
                                      "",
                                      "quote \" inside",
                                      "trailing\\",
                                      "back\\\\\"slash",
                                      "$(echo injected); rm -rf x | & > y",
                                      "caf\xC3\xA9"};
  auto result = capture(child_program(), args);
  ASSERT_TRUE(result.has_value()) << result.error();
  std::string expected;
  for (std::size_t i = 2; i < args.size(); ++i)
    expected += "[" + args[i] + "]\n";
  EXPECT_EQ(result->standard_output, expected);
  EXPECT_EQ(result->exit_code, 0);
}

TEST(Process, LargeOutputOnBothStreamsDoesNotStall) {
  // Far more than a pipe buffer holds.
  const std::vector<std::string> args{"0", "20000", std::string(40, 'x')};
  auto result = capture(child_program(), args);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->standard_output.size(), 20000u * 43u);
  EXPECT_EQ(result->standard_error, "child stderr\n");
}

TEST(Process, MissingProgramIsAnErrorWithTheSystemText) {
  const std::vector<std::string> args{"compose"};
  auto captured = capture("kivo-no-such-program-xyz", args);
  ASSERT_FALSE(captured.has_value());
  EXPECT_NE(captured.error().find("os error"), std::string::npos) << captured.error();
  auto detached = kivo::platform::start_detached("kivo-no-such-program-xyz", args);
  ASSERT_FALSE(detached.has_value());
  EXPECT_EQ(detached.error(), captured.error());
}

TEST(Process, StartsDetachedProgram) {
  const std::vector<std::string> args{"0", "1", "ignored"};
  EXPECT_TRUE(kivo::platform::start_detached(child_program(), args).has_value());
}

}  // namespace
