/*
 * Feeds decide_debug_mode with argument lists and environment values and checks its answer. The
 * environment comes in as a callable, which lets the second test count its calls and show that a
 * matching argument settles the matter first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/debug_switch.h"

namespace kivo {
namespace {

struct DebugCase {
  const char* name;
  // An entry without a value stands for an invalid argument, which is skipped.
  std::vector<ArgumentText> arguments;
  // No value means the variable is not set, which differs from set but empty.
  std::optional<std::string> environment;
  bool expected;
};

TEST(DebugSwitch, DecidesFromArgumentsThenEnvironment) {
  // The switch must equal a whole argument, at any position including the first. For the
  // environment only presence counts, so even "0" turns debug mode on.
  const std::vector<DebugCase> cases = {
      {"switch after other arguments", {"/bin/kivo", "--x", "--debug"}, std::nullopt, true},
      {"switch as program path", {"--debug"}, std::nullopt, true},
      {"capitals", {"/bin/kivo", "--DEBUG"}, std::nullopt, false},
      {"single hyphen", {"/bin/kivo", "-debug"}, std::nullopt, false},
      {"value appended", {"/bin/kivo", "--debug=1"}, std::nullopt, false},
      {"trailing blank", {"/bin/kivo", "--debug "}, std::nullopt, false},
      {"invalid argument skipped", {"/bin/kivo", std::nullopt, "--debug"}, std::nullopt, true},
      {"empty environment value", {"/bin/kivo"}, std::string(), true},
      {"zero environment value", {"/bin/kivo"}, std::string("0"), true},
      {"nothing", {"/bin/kivo"}, std::nullopt, false},
      {"no arguments at all", {}, std::nullopt, false},
  };
  for (const DebugCase& c : cases) {
    EXPECT_EQ(decide_debug_mode(c.arguments, [&] { return c.environment; }), c.expected) << c.name;
  }
}

TEST(DebugSwitch, EnvironmentIsNotReadWhenTheSwitchMatched) {
  int reads = 0;
  const std::vector<ArgumentText> arguments = {"/bin/kivo", "--debug"};
  EXPECT_TRUE(decide_debug_mode(arguments, [&] {
    ++reads;
    // Reports an unset variable, so the true result can come only from the argument.
    return std::optional<std::string>();
  }));
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace kivo
