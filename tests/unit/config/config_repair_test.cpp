/*
 * Tests the repair functions directly on configurations in memory, then feeds randomly edited
 * texts through the reader and the writer. ensure_project_id and the `save` flag of
 * repair_app_config report whether anything changed, which the tests check together with the
 * values themselves.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "src/config/config_reader.h"
#include "src/config/config_repair.h"
#include "src/config/config_writer.h"

namespace kivo {
namespace {

TEST(EnsureProjectId, BlankIdsAreReplacedOthersKept) {
  static const std::regex UUID(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // Empty, spaces, tab and line feed, no-break space, ideographic space.
  for (const char* blank : {"", "   ", "\t\n\r", "\xC2\xA0", "\xE3\x80\x80 "}) {
    LocalProjectConfig project{blank, "n", "/p", "c", "l"};
    EXPECT_TRUE(ensure_project_id(project));
    EXPECT_TRUE(std::regex_match(project.id, UUID)) << project.id;
    EXPECT_EQ(project.name, "n");
  }
  // One visible character is enough to keep an id, and white space around it is not trimmed.
  for (const char* kept : {"x", " x ", "\xC2\xA0id"}) {
    LocalProjectConfig project{kept, "n", "/p", "c", "l"};
    EXPECT_FALSE(ensure_project_id(project));
    EXPECT_EQ(project.id, kept);
  }
}

TEST(RepairAppConfig, EachIdIsNew) {
  AppConfig config = default_app_config();
  config.local_projects = {{"", "a", "/a", "c", "l"}, {"", "b", "/b", "c", "l"}};
  EXPECT_TRUE(repair_app_config(config).save);
  EXPECT_NE(config.local_projects[0].id, config.local_projects[1].id);
  // Cuts off the 13 characters of "desktop-node-", so that two bare UUIDs are compared.
  EXPECT_NE(config.node_id.substr(13), config.local_projects[0].id);
}

TEST(RepairAppConfig, NothingToDoMeansNoSave) {
  AppConfig config = default_app_config();
  config.node_id = "n";
  config.local_project = LocalProjectConfig{"i", "a", "/a", "c", "l"};
  // The active project must also be in the list, or repair would append it and ask for a save.
  config.local_projects = {*config.local_project};
  const AppConfig before = config;
  EXPECT_FALSE(repair_app_config(config).save);
  EXPECT_EQ(config, before);
}

// Mutated configuration texts never crash the reader, and whatever it accepts is written and
// read back to the same configuration.
TEST(ConfigReaderRobustness, MutatedTextsRoundTrip) {
  const std::string seed_text =
      "{\"server_url\":\"http://h\\u00e9\",\"window_title\":\"K\\n\",\"node_id\":\"n\","
      "\"show_menu_bar\":false,\"hide_window_decorations\":true,\"local_project\":"
      "[\"i\",\"a\",\"/a\",\"c\",\"l\"],\"local_projects\":[{\"name\":\"b\",\"path\":\"/b\","
      "\"connected_at\":\"c\",\"last_opened_at\":\"l\",\"x\":[1,{\"y\":null}]}]}";
  // Single bytes are drawn from here, so C3 or A9 may land alone and break the UTF-8.
  const std::string alphabet = "{}[]\",:\\/ \t\nu0123456789abcdefnulltruefalse-+.eE\xC3\xA9\xFF";
  // The fixed seed repeats the same edits on each run, so a failure can be reproduced.
  std::mt19937 random(20240601);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed_text;
    const int edits = 1 + static_cast<int>(random() % 4);
    // An empty text would make the modulo below divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          text.erase(at, 1);
      }
    }
    const auto parsed = parse_app_config(text);
    // Rejection is a valid outcome; the round trip is required only of accepted texts.
    if (!parsed) continue;
    ++accepted;
    const auto written = config_to_text(*parsed);
    ASSERT_TRUE(written.has_value()) << text;
    const auto reread = parse_app_config(*written);
    ASSERT_TRUE(reread.has_value()) << *written;
    EXPECT_EQ(*reread, *parsed) << text;
  }
  // Without this the test would also pass if the reader rejected everything.
  EXPECT_GT(accepted, 0) << "some mutations keep the text valid";
}

}  // namespace
}  // namespace kivo
