/*
 * Checks the format of a frontend log line and where a message goes. The tests that need the file
 * store it in the state's mutex-guarded slot before logging, capture standard error around the
 * calls and then compare it with the file's content.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/fatal.h"
#include "src/state/config_state.h"
#include "src/state/frontend_log.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

TEST(FrontendLogLine, UpperCasesTheLevelAndKeepsTheMessage) {
  const char* ts = "2025-01-31T09:05:07.042Z";
  struct Case {
    const char* level;
    const char* message;
    const char* line;
  };
  // Only the level changes case. An empty level keeps its brackets, an empty message leaves the
  // blank before it, and a line feed in the message is kept. The sharp s becomes two letters, so
  // the level can grow. That literal is split because the hex escape would otherwise take in the
  // following "e".
  const Case cases[] = {
      {"warn", "retrying", "[2025-01-31T09:05:07.042Z] [WARN] retrying"},
      {"DeBuG", "x", "[2025-01-31T09:05:07.042Z] [DEBUG] x"},
      {"", "m", "[2025-01-31T09:05:07.042Z] [] m"},
      {"log", "", "[2025-01-31T09:05:07.042Z] [LOG] "},
      {"stra\xC3\x9F"
       "e",
       "a\nb", "[2025-01-31T09:05:07.042Z] [STRASSE] a\nb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frontend_log_line(ts, c.level, c.message), c.line);
}

class FrontendLog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("kivo-frontend-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file_text() const {
    // Binary mode keeps line ends as written, so the comparison is byte for byte.
    std::ifstream in(dir_ / "frontend_debug.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(FrontendLog, DebugModeWritesStandardErrorThenTheFile) {
  ConfigState state(true);
  *state.frontend_log.lock() = open_frontend_log(dir_);
  ASSERT_TRUE(*state.frontend_log.lock());

  ::testing::internal::CaptureStderr();
  log_from_frontend(state, "warn", "first");
  log_from_frontend(state, "error", "two\nlines");
  const std::string err = ::testing::internal::GetCapturedStderr();

  const std::regex stamped(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] )");
  // Each stamp takes 27 characters: 24 for the time, two brackets and a blank.
  ASSERT_EQ(err.size(), 2 * 27 + std::string("[WARN] first\n[ERROR] two\nlines\n").size());
  EXPECT_TRUE(std::regex_match(err.substr(0, 27), stamped));
  // This text is 13 characters long, so the second stamp starts at 27 + 13 = 40 and its text at
  // 67.
  EXPECT_EQ(err.substr(27, 13), "[WARN] first\n");
  EXPECT_TRUE(std::regex_match(err.substr(40, 27), stamped));
  EXPECT_EQ(err.substr(67), "[ERROR] two\nlines\n");
  // Equality covers the stamps too, so both outputs must carry the same time for a message.
  EXPECT_EQ(file_text(), err);
}

TEST_F(FrontendLog, OutsideDebugModeNothingIsWritten) {
  ConfigState state(false);
  ::testing::internal::CaptureStderr();
  log_from_frontend(state, "log", "quiet");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(FrontendLog, AMarkedMutexSkipsTheFileButNotStandardError) {
  ConfigState state(true);
  *state.frontend_log.lock() = open_frontend_log(dir_);
  try {
    // The guard lives inside the try block, so it is destroyed while the exception unwinds, and
    // that marks the mutex as poisoned.
    auto guard = state.frontend_log.lock();
    base::fatal("failed while writing");
  } catch (const base::FatalError&) {
  }
  ASSERT_TRUE(state.frontend_log.poisoned());

  ::testing::internal::CaptureStderr();
  log_from_frontend(state, "info", "still here");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("[INFO] still here"));
  // The file was opened before the failure, yet the message must not reach it.
  EXPECT_EQ(file_text(), "");
}

TEST_F(FrontendLog, AFolderInThePlaceOfTheFileGivesNoFile) {
  // A folder with the log's name makes opening the file fail, which is reported as null and not as
  // an exception.
  fs::create_directories(dir_ / "frontend_debug.log");
  EXPECT_EQ(open_frontend_log(dir_), nullptr);
}

}  // namespace
}  // namespace kivo
