/*
 * Puts configuration texts into a temporary folder, loads them through load_app_config_from, and
 * checks both the returned configuration and the bytes left on disk. Two tables drive
 * parameterised suites: rejected texts must give the defaults, accepted ones must load as written,
 * and in both cases the file stays byte for byte the same. Further tests cover repair, where
 * loading fills in blank ids or brings the project list in line with the active project, then
 * rewrites the file. load_text captures the folder's state after a load, and text_of supplies the
 * expected bytes for most of the rewritten files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "src/config/config_store.h"
#include "src/config/config_writer.h"
#include "tests/unit/config/temp_dir.h"

namespace kivo {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The object form of the record that project_a() returns. Tests splice this text into a file and
// compare the loaded result with project_a(), so the two must change together.
constexpr std::string_view PROJECT_A =
    R"({"id":"a-id","name":"A","path":"/p/a","connected_at":"2024-01-01T00:00:00.000Z",)"
    R"("last_opened_at":"2024-01-02T00:00:00.000Z"})";

// Gives `levels` opening brackets followed by as many closing ones, so 2 gives "[[]]". As a member
// of the top-level object it sits one level down: 127 arrays make 128 levels in all. A negative
// count would turn into a huge size in the cast.
std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

// Holds copies of everything the checks need, so that nothing has to be read from the folder once
// load_text has returned.
struct Loaded {
  LoadedConfig loaded;
  std::string file_after;
  // Counts directory entries of any kind, config.json included; 1 therefore means that loading
  // left neither a temporary file nor a second copy beside it.
  std::size_t files_after = 0;
};

// Each call works in a TempDir of its own, so one text cannot influence the result of another.
Loaded load_text(std::string_view text) {
  TempDir dir;
  write_bytes(dir.path() / "config.json", text);
  Loaded result;
  result.loaded = load_app_config_from(dir.path());
  // Reading and counting must follow the load, since they record what the load itself did to the
  // folder.
  result.file_after = read_bytes(dir.path() / "config.json");
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++result.files_after;
  }
  return result;
}

// `name` becomes part of the test's name and `text` is the whole content of config.json. The text
// is a std::string because some rows are joined together at run time.
struct RejectedCase {
  const char* name;
  std::string text;
  // gtest finds this through argument-dependent lookup and shows the row's name in its output;
  // without it a failure would print the raw bytes of the struct.
  friend void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }
};

class RejectedFile : public ::testing::TestWithParam<RejectedCase> {};

// config_exists is false here although the file is there: the flag tells whether a configuration
// was loaded, not whether config.json is present.
TEST_P(RejectedFile, GivesDefaultsAndLeavesTheFileUntouched) {
  const Loaded result = load_text(GetParam().text);
  EXPECT_FALSE(result.loaded.config_exists);
  EXPECT_EQ(result.loaded.config, default_app_config());
  // Pins that the defaults handed back carry no generated node id; a rejected file does not go
  // through the repair that would create one.
  EXPECT_EQ(result.loaded.config.node_id, "");
  EXPECT_EQ(result.file_after, GetParam().text);
  EXPECT_EQ(result.files_after, 1u);
}

// A valid project in array form: id, name, path, connected_at, last_opened_at. It has to stand
// above REJECTED_CASES, whose last row joins it at run time, because globals in one source file
// are initialised in order of definition. Being valid, it leaves the "x" after it as the reason
// for that row's rejection.
const std::string OK_PROJECT_ARRAY = R"(["i","n","p","c","l"])";

const RejectedCase REJECTED_CASES[] = {
    // Syntax layer.
    RejectedCase{"byte_order_mark", "\xEF\xBB\xBF{\"server_url\":\"http://a\"}"},
    RejectedCase{"empty_file", ""}, RejectedCase{"only_white_space", " \n\t\r "},
    RejectedCase{"trailing_text", R"({"server_url":"http://a"} x)"},
    RejectedCase{"two_values", R"({"server_url":"http://a"}{})"},
    RejectedCase{"trailing_comma", R"({"server_url":"http://a",})"},
    RejectedCase{"comment", "// note\n{\"server_url\":\"http://a\"}"},
    RejectedCase{"single_quotes", R"({'server_url':'http://a'})"},
    RejectedCase{"form_feed_is_not_white_space", "\f{\"server_url\":\"http://a\"}"},
    RejectedCase{"invalid_utf8_byte", "{\"server_url\":\"http://a\xFF\"}"},
    RejectedCase{"overlong_utf8", "{\"server_url\":\"http://\xC0\xAF\"}"},
    RejectedCase{"encoded_surrogate", "{\"server_url\":\"\xED\xA0\x80\"}"},
    RejectedCase{"lone_surrogate_escape", R"({"server_url":"\ud800"})"},
    RejectedCase{"lone_trailing_surrogate_escape", R"({"server_url":"\udc00x"})"},
    RejectedCase{"raw_control_character", "{\"server_url\":\"a\tb\"}"},
    RejectedCase{"unknown_escape", R"({"server_url":"\x41"})"},
    RejectedCase{"short_unicode_escape", R"({"server_url":"\u12"})"},
    RejectedCase{"leading_zero_in_skipped_key", R"({"server_url":"a","n":01})"},
    RejectedCase{"bare_fraction_in_skipped_key", R"({"server_url":"a","n":1.})"},
    RejectedCase{"unterminated_string", R"({"server_url":"a)"},
    RejectedCase{"nesting_128_levels", R"({"server_url":"a","deep":)" + nested_arrays(127) + "}"},
    // Shape of AppConfig.
    RejectedCase{"top_level_string", R"("http://a")"}, RejectedCase{"top_level_null", "null"},
    RejectedCase{"top_level_number", "3"}, RejectedCase{"empty_array", "[]"},
    RejectedCase{"eight_elements", R"(["http://a","K","n",true,false,null,[],"extra"])"},
    RejectedCase{"server_url_missing", R"({"window_title":"K"})"},
    RejectedCase{"empty_object", "{}"},
    RejectedCase{"server_url_twice", R"({"server_url":"http://a","server_url":"http://b"})"},
    RejectedCase{"show_menu_bar_twice",
                 R"({"server_url":"a","show_menu_bar":true,"show_menu_bar":true})"},
    RejectedCase{"local_projects_twice",
                 R"({"server_url":"a","local_projects":[],"local_projects":[]})"},
    // Types of AppConfig.
    RejectedCase{"server_url_null", R"({"server_url":null})"},
    RejectedCase{"server_url_number", R"({"server_url":5})"},
    RejectedCase{"window_title_null", R"({"server_url":"a","window_title":null})"},
    RejectedCase{"window_title_array", R"({"server_url":"a","window_title":["K"]})"},
    RejectedCase{"node_id_number", R"({"server_url":"a","node_id":1})"},
    RejectedCase{"show_menu_bar_null", R"({"server_url":"a","show_menu_bar":null})"},
    RejectedCase{"show_menu_bar_one", R"({"server_url":"a","show_menu_bar":1})"},
    RejectedCase{"show_menu_bar_text", R"({"server_url":"a","show_menu_bar":"true"})"},
    RejectedCase{"hide_decorations_null", R"({"server_url":"a","hide_window_decorations":null})"},
    RejectedCase{"local_project_number", R"({"server_url":"a","local_project":5})"},
    RejectedCase{"local_project_text", R"({"server_url":"a","local_project":"p"})"},
    RejectedCase{"local_project_false", R"({"server_url":"a","local_project":false})"},
    RejectedCase{"local_projects_null", R"({"server_url":"a","local_projects":null})"},
    RejectedCase{"local_projects_object", R"({"server_url":"a","local_projects":{}})"},
    RejectedCase{"local_projects_holding_null", R"({"server_url":"a","local_projects":[null]})"},
    RejectedCase{"array_form_flag_as_text", R"(["a","K","n","yes"])"},
    RejectedCase{"array_form_title_null", R"(["a",null])"},
    // LocalProjectConfig records.
    RejectedCase{"project_without_path",
                 R"({"server_url":"a","local_projects":[{"id":"i","name":"n",)"
                 R"("connected_at":"c","last_opened_at":"l"}]})"},
    RejectedCase{"project_without_name", R"({"server_url":"a","local_project":{"path":"p",)"
                                         R"("connected_at":"c","last_opened_at":"l"}})"},
    RejectedCase{"project_without_last_opened_at",
                 R"({"server_url":"a","local_project":{"name":"n","path":"p",)"
                 R"("connected_at":"c"}})"},
    RejectedCase{"project_path_twice",
                 R"({"server_url":"a","local_project":{"name":"n","path":"p","path":"q",)"
                 R"("connected_at":"c","last_opened_at":"l"}})"},
    RejectedCase{"project_id_null",
                 R"({"server_url":"a","local_project":{"id":null,"name":"n","path":"p",)"
                 R"("connected_at":"c","last_opened_at":"l"}})"},
    RejectedCase{"project_name_number", R"({"server_url":"a","local_project":{"name":7,"path":"p",)"
                                        R"("connected_at":"c","last_opened_at":"l"}})"},
    RejectedCase{"project_array_of_four",
                 R"({"server_url":"a","local_projects":[["i","n","p","c"]]})"},
    RejectedCase{"project_array_of_six",
                 R"({"server_url":"a","local_projects":[["i","n","p","c","l","x"]]})"},
    RejectedCase{"project_array_with_number",
                 R"({"server_url":"a","local_projects":[["i","n",3,"c","l"]]})"},
    RejectedCase{"second_project_bad",
                 R"({"server_url":"a","local_projects":[)" + OK_PROJECT_ARRAY + R"(,"x"]})"}};

// Makes one test per row, with a name ending in the row's, such as /empty_file. gtest takes only
// letters, digits and underscores here and stops at start-up if two rows share a name.
INSTANTIATE_TEST_SUITE_P(ReadingRules, RejectedFile, ::testing::ValuesIn(REJECTED_CASES),
                         [](const ::testing::TestParamInfo<RejectedCase>& info) {
                           return info.param.name;
                         });

// Passes a folder that was not created, and checks that reading does not create it as a side
// effect.
TEST(LoadAppConfig, MissingFileGivesDefaultsAndCreatesNothing) {
  TempDir dir;
  const LoadedConfig loaded = load_app_config_from(dir.path() / "absent");
  EXPECT_FALSE(loaded.config_exists);
  EXPECT_EQ(loaded.config, default_app_config());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent"));
}

// std::nullopt stands for a configuration directory that could not be determined; loading answers
// with the defaults instead of an error.
TEST(LoadAppConfig, NoDirectoryGivesDefaults) {
  const LoadedConfig loaded = load_app_config_from(std::nullopt);
  EXPECT_FALSE(loaded.config_exists);
  EXPECT_EQ(loaded.config, default_app_config());
}

// The path exists but cannot be read as a file. The load treats it like a missing file and leaves
// the folder in place.
TEST(LoadAppConfig, FolderInPlaceOfTheFileGivesDefaults) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "config.json");
  const LoadedConfig loaded = load_app_config_from(dir.path());
  EXPECT_FALSE(loaded.config_exists);
  EXPECT_EQ(loaded.config, default_app_config());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "config.json"));
}

// The text save_config writes for `config`, to compare rewritten files byte for byte.
std::string text_of(const AppConfig& config) {
  auto text = config_to_text(config);
  // A failed conversion is recorded here and then yields an empty string, so the caller's
  // comparison still runs and fails in its turn instead of value() being called on an error.
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

// gtest's own regular expressions are too small on Windows; std::regex serves both.
MATCHER(IsUuidV4, "is a version-4 UUID text") {
  // The fixed 4 is the version digit, and [89ab] holds the variant bits. regex_match has to cover
  // the whole text, so extra characters at either end fail, as do capital hex digits.
  static const std::regex UUID(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(arg, UUID);
}

MATCHER(IsNodeId, "is a node identifier") {
  // The prefix has 13 characters and the UUID 36, which gives a node id 49 characters.
  static const std::regex NODE_ID(
      "desktop-node-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(arg, NODE_ID);
}

// Both forms of the file name nothing but the server URL: the array form may stop early, and the
// fields left out take their defaults. The missing node id counts as a repair, so the file is
// written again, as an object even where it held an array.
TEST(LoadAppConfig, ServerUrlAloneTakesDefaultsAndIsRewrittenWithANodeId) {
  for (const std::string_view text : {std::string_view(R"({"server_url":"https://x.test"})"),
                                      std::string_view(R"(["https://x.test"])")}) {
    SCOPED_TRACE(text);
    const Loaded result = load_text(text);
    ASSERT_TRUE(result.loaded.config_exists);
    AppConfig expected = default_app_config();
    expected.server_url = "https://x.test";
    // The generated id differs on each run, so it is copied into the expected value; its form is
    // checked separately below.
    expected.node_id = result.loaded.config.node_id;
    EXPECT_EQ(result.loaded.config, expected);
    EXPECT_THAT(result.loaded.config.node_id, IsNodeId());
    EXPECT_EQ(result.file_after, text_of(expected));
    EXPECT_EQ(result.files_after, 1u) << "no temporary file is left behind";
  }
}

TEST(LoadAppConfig, ExactRewrittenBytesAfterRepair) {
  // A project without id gets one; the file is rewritten in key order with the unknown key
  // dropped. The generated ids are spliced into the expected text.
  const Loaded result = load_text(
      R"({"zzz":1,"node_id":"n-1","server_url":"http://h",)"
      R"("local_projects":[{"name":"A","path":"/a","connected_at":"c","last_opened_at":"l"}]})");
  ASSERT_TRUE(result.loaded.config_exists);
  // Stops the test before the index below could reach into an empty list.
  ASSERT_EQ(result.loaded.config.local_projects.size(), 1u);
  const std::string& id = result.loaded.config.local_projects[0].id;
  EXPECT_THAT(id, IsUuidV4());
  // The bytes are spelled out instead of taken from text_of, so a mistake in config_to_text cannot
  // hide on both sides of the comparison. "n-1" is kept because it is not blank, the title and the
  // two flags come from the defaults, and no line feed follows the last brace.
  EXPECT_EQ(result.file_after,
            "{\n"
            "  \"server_url\": \"http://h\",\n"
            "  \"window_title\": \"Kivo\",\n"
            "  \"node_id\": \"n-1\",\n"
            "  \"show_menu_bar\": true,\n"
            "  \"hide_window_decorations\": false,\n"
            "  \"local_project\": null,\n"
            "  \"local_projects\": [\n"
            "    {\n"
            "      \"id\": \"" +
                id +
                "\",\n"
                "      \"name\": \"A\",\n"
                "      \"path\": \"/a\",\n"
                "      \"connected_at\": \"c\",\n"
                "      \"last_opened_at\": \"l\"\n"
                "    }\n"
                "  ]\n"
                "}");
}

// `expected` is the complete configuration, defaults included. Each row's text gives a node id
// that is not blank, since a missing one would cause a repair and a rewrite.
struct AcceptedCase {
  const char* name;
  std::string text;
  AppConfig expected;
  friend void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }
};

// Starts from the defaults and sets the two fields that the accepted rows have to supply, so that
// a row lists just what it is about.
AppConfig config_with(std::string server_url, std::string node_id) {
  AppConfig config = default_app_config();
  config.server_url = std::move(server_url);
  config.node_id = std::move(node_id);
  return config;
}

// Values stand in the order id, name, path, connected_at, last_opened_at, the same order the array
// form of a project uses.
LocalProjectConfig project_a() {
  return {"a-id", "A", "/p/a", "2024-01-01T00:00:00.000Z", "2024-01-02T00:00:00.000Z"};
}

// The title and both flags differ from the defaults, so a field that was skipped or mixed up with
// its neighbour would show. The active project is also in the list, so nothing needs repair.
AppConfig full_config() {
  AppConfig config = config_with("http://s", "n");
  config.window_title = "T";
  config.show_menu_bar = false;
  config.hide_window_decorations = true;
  config.local_project = project_a();
  config.local_projects = {project_a()};
  return config;
}

class AcceptedFile : public ::testing::TestWithParam<AcceptedCase> {};

// Files that need no repair load as they are and are not written.
TEST_P(AcceptedFile, LoadsWithoutRewriting) {
  const Loaded result = load_text(GetParam().text);
  EXPECT_TRUE(result.loaded.config_exists);
  EXPECT_EQ(result.loaded.config, GetParam().expected);
  // A rewrite could not go unnoticed: config_to_text indents its output and drops unknown keys,
  // while the texts in the table are not laid out that way.
  EXPECT_EQ(result.file_after, GetParam().text);
}

const AcceptedCase ACCEPTED_CASES[] = {
    AcceptedCase{"repeated_unknown_key",
                 R"({"server_url":"a","node_id":"n","x":1,"x":[{"y":null}]})",
                 config_with("a", "n")},
    AcceptedCase{"member_order_free", R"({"node_id":"n","server_url":"a"})", config_with("a", "n")},
    AcceptedCase{"white_space_around", " \r\n\t{\"server_url\":\"a\",\"node_id\":\"n\"}\n ",
                 config_with("a", "n")},
    AcceptedCase{"nesting_127_levels",
                 R"({"server_url":"a","node_id":"n","deep":)" + nested_arrays(126) + "}",
                 config_with("a", "n")},
    AcceptedCase{"numbers_in_skipped_keys",
                 R"({"server_url":"a","node_id":"n","v":[-0,1.5e+10,2E-3,1e400]})",
                 config_with("a", "n")},
    AcceptedCase{"escapes_unescaped",
                 R"({"server_url":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","node_id":"n"})",
                 config_with("\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80", "n")},
    AcceptedCase{"key_matched_after_unescaping", R"({"server\u005furl":"a","node_id":"n"})",
                 config_with("a", "n")},
    AcceptedCase{"local_project_null", R"({"server_url":"a","node_id":"n","local_project":null})",
                 config_with("a", "n")},
    AcceptedCase{"node_id_with_spaces_around", R"({"server_url":"a","node_id":"  x  "})",
                 config_with("a", "  x  ")},
    AcceptedCase{"array_form_all_fields",
                 R"(["http://s","T","n",false,true,)" + std::string(PROJECT_A) + ",[" +
                     std::string(PROJECT_A) + "]]",
                 full_config()},
    AcceptedCase{"project_records_as_arrays",
                 R"({"server_url":"http://s","window_title":"T","node_id":"n",)"
                 R"("show_menu_bar":false,"hide_window_decorations":true,"local_project":)"
                 R"(["a-id","A","/p/a","2024-01-01T00:00:00.000Z","2024-01-02T00:00:00.000Z"],)"
                 R"("local_projects":[{"extra":1,"extra":2,"id":"a-id","name":"A",)"
                 R"("path":"/p/a","connected_at":"2024-01-01T00:00:00.000Z",)"
                 R"("last_opened_at":"2024-01-02T00:00:00.000Z"}]})",
                 full_config()}};

INSTANTIATE_TEST_SUITE_P(ReadingRules, AcceptedFile, ::testing::ValuesIn(ACCEPTED_CASES),
                         [](const ::testing::TestParamInfo<AcceptedCase>& info) {
                           return info.param.name;
                         });

// The doubled backslashes put the JSON escapes \t and \n into the file, because raw control
// characters inside a string would get the whole text rejected. The no-break space goes in as its
// two UTF-8 bytes.
TEST(LoadAppConfig, BlankNodeIdIsReplaced) {
  // Space, tab, line feed and no-break space are all white space.
  const Loaded result = load_text("{\"server_url\":\"a\",\"node_id\":\" \\t\\n\xC2\xA0\"}");
  ASSERT_TRUE(result.loaded.config_exists);
  EXPECT_THAT(result.loaded.config.node_id, IsNodeId());
  EXPECT_EQ(result.file_after, text_of(result.loaded.config));
}

// The list holds only /p/b while the active project is at /p/a. The existing entry keeps its
// place, the active project goes to the end, and the changed list is saved.
TEST(LoadAppConfig, ActiveProjectMissingFromTheListIsAppended) {
  LocalProjectConfig other = project_a();
  other.id = "b-id";
  other.path = "/p/b";
  const Loaded result =
      load_text(R"({"server_url":"a","node_id":"n","local_project":)" + std::string(PROJECT_A) +
                R"(,"local_projects":[["b-id","A","/p/b","2024-01-01T00:00:00.000Z",)"
                R"("2024-01-02T00:00:00.000Z"]]})");
  ASSERT_TRUE(result.loaded.config_exists);
  AppConfig expected = config_with("a", "n");
  expected.local_project = project_a();
  expected.local_projects = {other, project_a()};
  EXPECT_EQ(result.loaded.config, expected);
  EXPECT_EQ(result.file_after, text_of(expected));
}

// The path decides which entry belongs to the active project, not the id: "old" gives way to
// "a-id" because both are at /p/a. The whole record is taken over, name and dates included, and
// the second entry with that path stays as it was.
TEST(LoadAppConfig, OnlyTheFirstEntryWithTheActivePathIsReplaced) {
  const std::string stale =
      R"({"id":"old","name":"old","path":"/p/a","connected_at":"c","last_opened_at":"l"})";
  const Loaded result =
      load_text(R"({"server_url":"a","node_id":"n","local_project":)" + std::string(PROJECT_A) +
                R"(,"local_projects":[)" + stale + "," + stale + "]}");
  ASSERT_TRUE(result.loaded.config_exists);
  const LocalProjectConfig stale_record{"old", "old", "/p/a", "c", "l"};
  AppConfig expected = config_with("a", "n");
  expected.local_project = project_a();
  expected.local_projects = {project_a(), stale_record};
  EXPECT_EQ(result.loaded.config, expected);
  EXPECT_EQ(result.file_after, text_of(expected));
}

TEST(LoadAppConfig, PathsCompareByteForByte) {
  // "/P/A" is another folder than "/p/a": the active project is appended.
  const Loaded result =
      load_text(R"({"server_url":"a","node_id":"n","local_project":)" + std::string(PROJECT_A) +
                R"(,"local_projects":[["a-id","A","/P/A","2024-01-01T00:00:00.000Z",)"
                R"("2024-01-02T00:00:00.000Z"]]})");
  // The entry has the same id as the active project, so a match by id would leave one entry
  // instead of two.
  ASSERT_EQ(result.loaded.config.local_projects.size(), 2u);
  EXPECT_EQ(result.loaded.config.local_projects[1], project_a());
}

// The id made for the active project has to reach the matching list entry too. If each record got
// an id of its own, the two would differ and the comparison of the records would fail.
TEST(LoadAppConfig, ActiveProjectAndEntryBothWithoutIdEndWithTheSameId) {
  const std::string no_id = R"({"name":"A","path":"/p","connected_at":"c","last_opened_at":"l"})";
  const Loaded result = load_text(R"({"server_url":"a","node_id":"n","local_project":)" + no_id +
                                  R"(,"local_projects":[)" + no_id + "]}");
  ASSERT_TRUE(result.loaded.config_exists);
  const AppConfig& config = result.loaded.config;
  ASSERT_TRUE(config.local_project.has_value());
  ASSERT_EQ(config.local_projects.size(), 1u);
  // 32 hex digits and four hyphens make 36 characters.
  EXPECT_EQ(config.local_project->id.size(), 36u);
  EXPECT_EQ(config.local_projects[0], *config.local_project);
  EXPECT_EQ(result.file_after, text_of(config));
}

}  // namespace
}  // namespace kivo
