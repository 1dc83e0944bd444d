/*
 * Runs install_pack against a fake system and checks its sequence: the name is looked up, the user
 * is asked once, then docker compose runs for each file until one fails. FakeSystem provides the
 * callables that the installer uses, records their arguments and answers from results set before
 * the call. run_task yields the finished result, after which the tests read the records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/commands/install_pack.h"
#include "tests/support/run_task.h"

namespace kivo {
namespace {

// Records what pack installation asked of the system and answers from a script.
struct FakeSystem {
  bool answer_yes = true;
  // One entry for each expected run, in run order.
  std::vector<std::expected<platform::ProcessOutput, std::string>> results;
  std::vector<hostkit::MessageBoxOptions> boxes;
  std::vector<std::vector<std::string>> runs;

  PackInstaller installer() {
    // Both callables keep a pointer to this object, so it must stay alive and in place while the
    // installer is used. As they are coroutines, the callable itself must also outlive the task it
    // returns, because captures live in the callable and not in the coroutine frame.
    return PackInstaller{[this](hostkit::MessageBoxOptions box) -> hostkit::Task<bool> {
                           boxes.push_back(std::move(box));
                           co_return answer_yes;
                         },
                         [this](std::string program, std::vector<std::string> arguments)
                             -> hostkit::Task<std::expected<platform::ProcessOutput, std::string>> {
                           // The program name goes first, so a record reads like a whole command
                           // line.
                           std::vector<std::string> run{std::move(program)};
                           run.insert(run.end(), arguments.begin(), arguments.end());
                           runs.push_back(run);
                           // The run is already recorded, so size - 1 is its own index. A run
                           // beyond the scripted results makes at() throw.
                           co_return results.at(runs.size() - 1);
                         },
                         std::filesystem::path("/compose")};
  }
};

platform::ProcessOutput exited(int code, std::string out, std::string err) {
  return platform::ProcessOutput{code, std::move(out), std::move(err)};
}

TEST(InstallPack, UnknownNamesAskNothingAndRunNothing) {
  // Names must match exactly: case, surrounding blanks and extra letters all count, as "socials"
  // against "social" shows.
  for (const char* name : {"Core", " core", "core ", "", "socials"}) {
    FakeSystem system;
    auto result = testing::run_task(install_pack(name, system.installer()));
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), std::string("Unknown install pack: ") + name);
    // An unknown name is rejected before the user is asked.
    EXPECT_TRUE(system.boxes.empty());
    EXPECT_TRUE(system.runs.empty());
  }
}

TEST(InstallPack, AsksWithTheWarningQuestionAndRunsNothingOnNo) {
  FakeSystem system;
  system.answer_yes = false;
  auto result = testing::run_task(install_pack("flows", system.installer()));
  // A refusal comes back as an error, just like a failed installation, and differs only by its
  // text.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Installation cancelled.");
  ASSERT_EQ(system.boxes.size(), 1u);
  const hostkit::MessageBoxOptions& box = system.boxes[0];
  EXPECT_EQ(box.title, "Install local services?");
  EXPECT_EQ(box.text,
            "Kivo will run 'docker compose up -d' to install and start the 'flows' pack. This "
            "starts local Docker containers on your machine. Continue?");
  EXPECT_EQ(box.level, hostkit::MessageLevel::Warning);
  EXPECT_EQ(box.buttons, hostkit::MessageButtons::YesNo);
  EXPECT_FALSE(box.parent_window);
  EXPECT_TRUE(system.runs.empty());
}

TEST(InstallPack, RunsEachComposeFileInOrderAndJoinsTrimmedOutputs) {
  FakeSystem system;
  // Both outputs are trimmed before joining. The lone 0xff byte is not valid UTF-8 and comes out
  // as the replacement character, EF BF BD. Error output of a successful run is left out of the
  // result.
  system.results = {exited(0, "  first\n", "noise"), exited(0, "\tsecond \xff\n", "")};
  auto result = testing::run_task(install_pack("social", system.installer()));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "first\nsecond \xEF\xBF\xBD");
  // The pack has two files, but the question covers them together.
  ASSERT_EQ(system.boxes.size(), 1u);
  const std::vector<std::vector<std::string>> expected_runs = {
      {"docker", "compose", "-f",
       (std::filesystem::path("/compose") / "docker-compose.postiz.yml").string(), "up", "-d"},
      {"docker", "compose", "-f",
       (std::filesystem::path("/compose") / "docker-compose.kitsune.yml").string(), "up", "-d"}};
  EXPECT_EQ(system.runs, expected_runs);
}

TEST(InstallPack, TwoEmptyOutputsGiveALineFeed) {
  FakeSystem system;
  // Both outputs trim to nothing, yet the separator between them remains.
  system.results = {exited(0, "", ""), exited(0, " \n", "")};
  auto result = testing::run_task(install_pack("social", system.installer()));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "\n");
}

TEST(InstallPack, AFailedRunStopsThePackWithItsTrimmedErrorOutput) {
  FakeSystem system;
  // The second result is there to be used if a second run happened; the count of one run below
  // shows that it does not.
  system.results = {exited(1, "partial", "\n  no such file  \n"), exited(0, "never", "")};
  auto result = testing::run_task(install_pack("social", system.installer()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no such file");
  EXPECT_EQ(system.runs.size(), 1u);
}

TEST(InstallPack, AFailedRunMayHaveNoErrorText) {
  FakeSystem system;
  // The exit code alone makes this a failure, so a caller cannot tell failure from success by
  // looking for error text.
  system.results = {exited(3, "out", "")};
  auto result = testing::run_task(install_pack("core", system.installer()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "");
}

TEST(InstallPack, DockerThatCannotStartIsReportedWithItsCause) {
  FakeSystem system;
  // Here the process never started, which is a different case from a non-zero exit: the cause gets
  // a prefix, while a failed run passes on its own error output bare.
  system.results = {std::unexpected(std::string("No such file or directory (os error 2)"))};
  auto result = testing::run_task(install_pack("core", system.installer()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to run docker compose: No such file or directory (os error 2)");
}

// The files are compared as lists, so their order counts: for "social", postiz comes before
// kitsune.
TEST(InstallPack, TableHoldsEveryPackInRunOrder) {
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table = {
      {"core", {"docker-compose.yml"}},
      {"flows", {"docker-compose.flowise.yml"}},
      {"social", {"docker-compose.postiz.yml", "docker-compose.kitsune.yml"}},
      {"chatdev", {"docker-compose.chatdev.yml"}},
      {"training", {"docker-compose.unsloth.yml"}}};
  for (const auto& [name, files] : table) {
    auto found = find_install_pack(name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(std::vector<std::string_view>(found->begin(), found->end()), files) << name;
  }
}

}  // namespace
}  // namespace kivo
