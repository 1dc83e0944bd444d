/*
 * Walks all command ids and checks that names and ids map one to one, that near misses find
 * nothing and that the async flag agrees with a list kept here. The loops cast an index to
 * CommandId, so they rely on ids running from 0 to COMMAND_COUNT - 1 without gaps.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/commands/command_names.h"

namespace kivo {
namespace {

// The expected answer for is_async_command; a command that becomes async has to be added here too.
constexpr std::string_view ASYNC_COMMANDS[] = {"install_pack",
                                               "check_server_reachable",
                                               "pick_project_local_folder",
                                               "connect_local_project",
                                               "new_window",
                                               "start_drag_window",
                                               "llama_initialize_model",
                                               "llama_is_model_ready",
                                               "llama_run_inference"};

TEST(CommandNames, EveryCommandIsFoundByItsOwnNameOnly) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    const auto id = static_cast<CommandId>(i);
    const std::string_view name = command_name(id);
    // insert() reports false for a name already in the set, so a duplicate stops the test.
    ASSERT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(find_command(name), id) << name;
  }
  // A fixed total, to be changed whenever a command is added or removed.
  EXPECT_EQ(names.size(), 32u);
}

TEST(CommandNames, NearMissesAreNotCommands) {
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    const std::string name(command_name(static_cast<CommandId>(i)));
    std::string capital = name;
    // The arithmetic presumes a lower-case first letter, as in "new_window" becoming "New_window".
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    EXPECT_FALSE(find_command(capital)) << capital;
    EXPECT_FALSE(find_command(name + " ")) << name;
    EXPECT_FALSE(find_command(" " + name)) << name;
    EXPECT_FALSE(find_command(name.substr(0, name.size() - 1))) << name;
    // A comparison that stopped at the zero byte would wrongly accept this name.
    EXPECT_FALSE(find_command(name + std::string(1, '\0'))) << name;
  }
  EXPECT_FALSE(find_command(""));
  EXPECT_FALSE(find_command("gemma_is_model_ready"));
  EXPECT_FALSE(find_command("probe_url"));
  EXPECT_FALSE(find_command(std::string(200, 'a')));
}

TEST(CommandNames, LengthsWithoutCommandsMatchNothing) {
  // No command name has one of these lengths; a new command that does needs its length taken out
  // of the list.
  for (std::size_t length : {8u, 9u, 13u, 18u, 26u, 27u}) {
    for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
      EXPECT_NE(command_name(static_cast<CommandId>(i)).size(), length);
    }
  }
}

TEST(CommandNames, AsyncCommandsAreExactlyTheWaitingOnes) {
  const std::set<std::string_view> async(std::begin(ASYNC_COMMANDS), std::end(ASYNC_COMMANDS));
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    const auto id = static_cast<CommandId>(i);
    // Compares both answers, so an unlisted async command fails as well as a listed one that is
    // not async.
    EXPECT_EQ(is_async_command(id), async.contains(command_name(id))) << command_name(id);
  }
}

}  // namespace
}  // namespace kivo
