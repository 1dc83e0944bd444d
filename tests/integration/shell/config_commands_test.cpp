#include <gtest/gtest.h>

#include "shell_app_fixture.h"

namespace kivo::testing {
namespace {

TEST_F(ShellTest, SetServerUrlStoresTheNormalFormAndSavesIt) {
  ShellApp app;
  // The surrounding blanks go, the scheme becomes lower case, port 443 is dropped as the https
  // default and the trailing slash is cut.
  EXPECT_EQ(app.ok("set_server_url", {{"url", " \tHTTPS://127.0.0.1:443/chat/ \n"}}),
            "https://127.0.0.1/chat");
  EXPECT_EQ(app.ok("get_server_url"), "https://127.0.0.1/chat");
  EXPECT_TRUE(app.ok("get_bootstrap_state")["config_exists"]);
  EXPECT_NE(read_file(config_file()).find("\"server_url\": \"https://127.0.0.1/chat\""),
            std::string::npos);
}

TEST_F(ShellTest, SetServerUrlRefusalsChangeNothing) {
  ShellApp app;
  // A bare question mark counts as a query even with nothing after it, an address without a scheme
  // gets the same error as ftp, and a text of blanks alone is reported as empty.
  const std::pair<std::string, std::string> cases[] = {
      {"http://127.0.0.1:3000/?", "Server URL must not include a query or fragment"},
      {"http://user@127.0.0.1:3000", "Server URL must not include credentials"},
      {"ftp://127.0.0.1", "Server URL must be a valid http or https URL"},
      {"127.0.0.1:3000", "Server URL must be a valid http or https URL"},
      {" \t ", "Server URL cannot be empty"},
  };
  for (const auto& [url, error] : cases) {
    EXPECT_EQ(app.refused("set_server_url", {{"url", url}}), error) << url;
  }
  EXPECT_EQ(app.refused("set_server_url"),
            "invalid args `url` for command `set_server_url`: command set_server_url missing "
            "required key url");
  // The refusals above must leave the default URL in memory and must not create the file as a side
  // effect.
  EXPECT_EQ(app.ok("get_server_url"), "http://127.0.0.1:3000");
  EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(ShellTest, BootstrapStateFollowsTheFileOnDisk) {
  ShellApp app;
  EXPECT_FALSE(app.ok("get_bootstrap_state")["config_exists"]);
  app.ok("set_server_url", {{"url", "http://localhost:4000"}});
  EXPECT_TRUE(app.ok("get_bootstrap_state")["config_exists"]);
  fs::remove(config_file());
  EXPECT_FALSE(app.ok("get_bootstrap_state")["config_exists"]);
}

TEST_F(ShellTest, RecordsReachThePageWithTheirKeysInDeclaredOrder) {
  ShellApp app;
  auto answer = app.call("get_bootstrap_state");
  ASSERT_TRUE(answer.has_value());
  // The raw text is compared because nlohmann::json sorts object keys: a parsed value would put
  // config_exists first and hide a change in the order sent.
  EXPECT_EQ(answer->text, R"({"server_url":"http://127.0.0.1:3000","config_exists":false})");
}

TEST_F(ShellTest, ResetConfigLeavesAnEmptyNodeId) {
  // The file has no node_id, so the non-empty one answered below was made up by the application,
  // while the reset leaves it empty instead of making another.
  write_file(config_file(), R"({"server_url":"http://10.0.0.5:3000"})");
  ShellApp app;
  EXPECT_FALSE(app.ok("get_local_node_identity")["node_id"].get<std::string>().empty());
  EXPECT_EQ(app.ok("reset_config"), nullptr);
  EXPECT_EQ(app.ok("get_local_node_identity"), (nlohmann::json{{"node_id", ""}}));
  EXPECT_EQ(app.ok("get_server_url"), "http://127.0.0.1:3000");
}

TEST_F(ShellTest, ConfigPathIsTheFileInTheConfigDirectory) {
  ShellApp app;
  EXPECT_EQ(app.ok("get_config_path_cmd"), config_file().string());
}

TEST_F(ShellTest, ABlockedConfigDirectoryKeepsTheChangeInMemoryOnly) {
  // A file where the configuration directory belongs: nothing can be saved.
  write_file(config_dir(), "in the way");
  ShellApp app;
  const std::string error = app.refused("set_server_url", {{"url", "http://example.com"}});
  EXPECT_TRUE(error.starts_with("Failed to create config dir: ")) << error;
  // The change is applied before the save is tried, so the refused command still takes effect
  // until the program ends.
  EXPECT_EQ(app.ok("get_server_url"), "http://example.com");
  EXPECT_FALSE(app.ok("get_bootstrap_state")["config_exists"]);
  EXPECT_TRUE(app.refused("reset_config").starts_with("Failed to create config dir: "));
  EXPECT_EQ(app.ok("get_server_url"), "http://127.0.0.1:3000");
}

TEST_F(ShellTest, AnUnwritableConfigFileFailsTheSaveWithItsText) {
  ShellApp app;
  // A folder in the place of config.json: the directory exists, the file cannot be written.
  fs::create_directories(config_file() / "blocker");
  const std::string error = app.refused("set_server_url", {{"url", "http://example.com"}});
  EXPECT_TRUE(error.starts_with("Failed to write config: ")) << error;
  EXPECT_EQ(app.ok("get_server_url"), "http://example.com");
  EXPECT_FALSE(app.ok("get_bootstrap_state")["config_exists"]);
  const std::string project_error = app.refused("disconnect_local_project");
  EXPECT_TRUE(project_error.starts_with("Failed to write config: ")) << project_error;
}

TEST_F(ShellTest, AFatalErrorUnderTheConfigWriteLockFailsLaterCommands) {
  ShellApp app;
  try {
    // The guard has to be a named local: it is still held when the fatal error is thrown, and its
    // release during unwinding is what poisons the lock. Reads are then refused as well as writes.
    auto config = app.state().config.write();
    base::fatal("failed while changing the configuration");
  } catch (const base::FatalError&) {
  }
  for (const char* command : {"get_server_url", "get_bootstrap_state", "reset_config"}) {
    EXPECT_EQ(app.refused(command), "lock poisoned by an earlier failure") << command;
  }
  EXPECT_EQ(app.refused("set_server_url", {{"url", "http://example.com"}}),
            "lock poisoned by an earlier failure");
  // Commands that do not touch the configuration still work.
  EXPECT_EQ(app.ok("send_folder_to_backend", {{"folderPath", "x"}}), "x");
}

TEST_F(ShellTest, GatesAndUnknownNames) {
  ShellApp app;
  // The grants are checked first: a name without a command is refused by them.
  EXPECT_EQ(app.refused("Go_back"), "Command Go_back not allowed by ACL");
  EXPECT_EQ(app.refused("probe_url"), "Command probe_url not allowed by ACL");
  // Remote-only commands are refused to the start page.
  EXPECT_EQ(app.refused("list_local_project_summaries"),
            "Command list_local_project_summaries not allowed by ACL");
  app.show_page(OTHER_PAGE);
  EXPECT_EQ(app.refused("get_server_url"), "Command get_server_url not allowed by ACL");
}

}  // namespace
}  // namespace kivo::testing
