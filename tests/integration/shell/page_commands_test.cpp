/*
 * Covers the commands that act on the page, the windows, the system browser and the install packs,
 * and the inference commands behind the gate. Most calls go through ShellApp and so pass the
 * grants first. DirectCall goes round the grants and hands an Invoke to command_dispatcher on the
 * UI thread, which shows what the dispatcher answers by itself and which names it does not serve.
 */
#include <gtest/gtest.h>

#include "shell_app_fixture.h"
#include "src/commands/command_dispatcher.h"

namespace kivo::testing {
namespace {

std::vector<std::string> navigations(ShellApp& app) {
  return app.runtime().window("main")->navigations;
}

TEST_F(ShellTest, NavigateToReplacesThePathOfTheServerUrl) {
  ShellApp app;
  // The path in this URL must not survive: navigate_to replaces it instead of appending to it.
  app.ok("set_server_url", {{"url", "http://127.0.0.1:3000/base"}});
  // Each navigation leaves the start page, so the start page is shown again before each call.
  for (const char* path : {"/chat", "chat?x=1", ""}) {
    app.show_page(LOCAL_PAGE);
    EXPECT_EQ(app.ok("navigate_to", {{"path", path}}), nullptr) << path;
  }
  // The argument is taken as a path alone, so a missing leading slash is added and the question
  // mark is encoded as %3F instead of starting a query. An empty path gives the root.
  EXPECT_EQ(navigations(app), (std::vector<std::string>{"http://127.0.0.1:3000/chat",
                                                        "http://127.0.0.1:3000/chat%3Fx=1",
                                                        "http://127.0.0.1:3000/"}));
  app.show_page(LOCAL_PAGE);
  // The number fails while the arguments are read, before any navigation, so the count below stays
  // at three.
  const std::string error = app.refused("navigate_to", {{"path", 5}});
  EXPECT_TRUE(error.starts_with("invalid args `path` for command `navigate_to`: ")) << error;
  EXPECT_EQ(navigations(app).size(), 3u);
}

TEST_F(ShellTest, NavigateToWithAnUnparsableServerUrlGoesNowhere) {
  write_file(config_file(), R"({"server_url":"not a url","node_id":"n"})");
  ShellApp app;
  // The command still answers success: a page cannot tell from the answer that nothing was loaded.
  EXPECT_EQ(app.ok("navigate_to", {{"path", "/chat"}}), nullptr);
  EXPECT_TRUE(navigations(app).empty());
}

TEST_F(ShellTest, HistoryCommandsEvaluateTheirScripts) {
  ShellApp app;
  for (const char* command : {"go_back", "go_forward", "reload_page"}) {
    EXPECT_EQ(app.ok(command), nullptr) << command;
  }
  // Other scripts may have been evaluated in the window too, so each expected one is searched for
  // instead of comparing the whole list.
  const auto scripts = app.runtime().scripts("main");
  for (const char* script :
       {"window.history.back()", "window.history.forward()", "window.location.reload()"}) {
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), script), scripts.end()) << script;
  }
}

TEST_F(ShellTest, OpenInBrowserHandsOnlyAllowedSchemesToTheSystem) {
  ShellApp app;
  // The scheme is matched without regard to case, and the system gets the serialised form, with
  // mailto in lower case and the blank as %20.
  EXPECT_EQ(app.ok("open_in_browser", {{"url", "MAILTO:someone@example.com"}}), nullptr);
  EXPECT_EQ(app.ok("open_in_browser", {{"url", "https://example.com/a b"}}), nullptr);
  EXPECT_EQ(app.refused("open_in_browser", {{"url", "javascript:alert(1)"}}),
            "Unsupported URL scheme");
  EXPECT_EQ(app.refused("open_in_browser", {{"url", "file:///etc/passwd"}}),
            "Unsupported URL scheme");
  EXPECT_EQ(app.refused("open_in_browser", {{"url", "::"}}), "Invalid URL");
  EXPECT_EQ(app.runtime().opened_targets(),
            (std::vector<std::string>{"mailto:someone@example.com", "https://example.com/a%20b"}));
}

TEST_F(ShellTest, LogFromFrontendNeedsBothArgumentsEvenOutsideDebugMode) {
  ShellApp app;
  // Outside debug mode the call still succeeds, and the next one shows that its arguments are
  // checked all the same.
  EXPECT_EQ(app.ok("log_from_frontend", {{"level", "log"}, {"message", "hi"}}), nullptr);
  const std::string error = app.refused("log_from_frontend", {{"level", "log"}});
  EXPECT_NE(error.find("message"), std::string::npos) << error;
  EXPECT_NE(error.find("log_from_frontend"), std::string::npos) << error;
}

TEST_F(ShellTest, ToggleMenuBarKeepsWindowsCheckItemAndFileInStep) {
  ShellApp app;
  EXPECT_TRUE(app.runtime().window("main")->menu_visible);
  EXPECT_EQ(app.ok("toggle_menu_bar"), nullptr);
  EXPECT_FALSE(app.runtime().window("main")->menu_visible);
  EXPECT_FALSE(app.runtime().app_menu()->find("show_menu_bar")->checked);
  EXPECT_NE(read_file(config_file()).find("\"show_menu_bar\": false"), std::string::npos);
  // The menu-bar switch does not count as a configuration known to exist.
  EXPECT_FALSE(app.ok("get_bootstrap_state")["config_exists"]);
  EXPECT_EQ(app.ok("toggle_menu_bar"), nullptr);
  EXPECT_TRUE(app.runtime().window("main")->menu_visible);
  EXPECT_TRUE(app.runtime().app_menu()->find("show_menu_bar")->checked);
}

TEST_F(ShellTest, InstallPackRefusesUnknownPacksAndRunsNothingWhenTheUserSaysNo) {
  ShellApp app;
  EXPECT_EQ(app.refused("install_pack", {{"packName", "Core"}}), "Unknown install pack: Core");
  // The name is checked, with regard to case, before the user is asked anything.
  EXPECT_TRUE(app.runtime().message_boxes().empty());
  // The headless message box answers No unless told otherwise.
  EXPECT_EQ(app.refused("install_pack", {{"packName", "core"}}), "Installation cancelled.");
  ASSERT_EQ(app.runtime().message_boxes().size(), 1u);
  EXPECT_EQ(app.runtime().message_boxes()[0].title, "Install local services?");
}

TEST_F(ShellTest, InstallPackRunsDockerComposeForEachFile) {
  const fs::path bin = config_root() / "bin";
  // The script prints its arguments, so the command's answer shows exactly how docker was called.
  write_file(bin / "docker", "#!/bin/sh\necho \"ran $*\"\n");
  fs::permissions(bin / "docker", fs::perms::owner_all);
  // The old PATH stays behind the fake's directory and is restored once the call has been
  // answered, so later tests do not find the fake.
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

  ShellApp app;
  app.runtime().answer_message_boxes([](const hostkit::MessageBoxOptions&) { return true; });
  const nlohmann::json output = app.ok("install_pack", {{"packName", "social"}});
  ::setenv("PATH", old_path.c_str(), 1);
  const std::string dir = PACK_COMPOSE_DIR_FOR_TESTS;
  // The two runs appear in order, one line each, and the newline that echo puts after the last one
  // is not part of the answer.
  EXPECT_EQ(output, "ran compose -f " + dir + "/docker-compose.postiz.yml up -d\nran compose -f " +
                        dir + "/docker-compose.kitsune.yml up -d");
}

TEST_F(ShellTest, InferenceCommandsAreRefusedToEveryPage) {
  ShellApp app;
  for (const char* page : {LOCAL_PAGE, CHAT_PAGE, OTHER_PAGE}) {
    app.show_page(page);
    for (const char* command :
         {"llama_is_model_ready", "llama_initialize_model", "llama_run_inference"}) {
      // No page is granted these, so their own answers can only be tested past the gate, as
      // DirectCall does below.
      EXPECT_EQ(app.refused(command), std::string("Command ") + command + " not allowed by ACL")
          << page;
    }
  }
}

// Past the gate: the dispatcher's own answers, as a call that some grant admitted would see.
class DirectCall {
 public:
  explicit DirectCall(ShellApp& app) : app_(app) {}

  // Returns nothing when the dispatcher does not know the name, and also when no answer comes
  // within five seconds; the second case is recorded as a test failure as well.
  std::optional<hostkit::InvokeResponse> call(const std::string& command, nlohmann::json args) {
    // The promise is shared with the resolver because an answer may arrive after the wait has
    // timed out and this function has returned; setting a local promise would then touch a dead
    // object.
    auto promise = std::make_shared<std::promise<hostkit::InvokeResponse>>();
    auto future = promise->get_future();
    bool served = app_.handle().run_on_ui([&] {
      hostkit::Invoke invoke(command, std::move(args), hostkit::Window(app_.handle(), "main"),
                             hostkit::InvokeResolver([promise](hostkit::InvokeResponse response) {
                               promise->set_value(std::move(response));
                             }));
      return command_dispatcher(invoke);
    });
    // An unserved command is never answered, so waiting for the future would only run into the
    // time-out.
    if (!served) return std::nullopt;
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << command << ": no answer";
      return std::nullopt;
    }
    return future.get();
  }

 private:
  ShellApp& app_;
};

TEST_F(ShellTest, InferenceCommandsAnswerFromThePlugin) {
  ShellApp app;
  DirectCall direct(app);
  auto ready = direct.call("llama_is_model_ready", nlohmann::json::object());
  ASSERT_TRUE(ready);
  EXPECT_TRUE(ready->ok);
  EXPECT_EQ(ready->value, false);

  auto init = direct.call("llama_initialize_model", nlohmann::json::object());
  ASSERT_TRUE(init);
  EXPECT_FALSE(init->ok);
  // Kept to show that running inference fails with the very same error as initialising the model.
  const nlohmann::json scaffold = init->value;
  EXPECT_NE(scaffold.get<std::string>().find("scaffold"), std::string::npos) << scaffold;

  // By the brace rules of nlohmann::json the first message is an object and the second an array of
  // two strings. Getting the scaffold error instead of an argument error shows that both shapes
  // are accepted.
  auto run = direct.call("llama_run_inference",
                         {{"messages", {{{"role", "user"}, {"content", "hi"}}, {"user", "x"}}},
                          {"generationParams", {{"temperature", 0.5}}},
                          {"onToken", "__CHANNEL__:7"}});
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->ok);
  EXPECT_EQ(run->value, scaffold);

  // With messages left out, the arguments are refused before the scaffold error is reached.
  auto missing = direct.call("llama_run_inference", {{"generationParams", nullptr}});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok);
  EXPECT_NE(missing->value.get<std::string>().find("messages"), std::string::npos)
      << missing->value;
}

TEST_F(ShellTest, UnmatchedNamesAreLeftToTheFramework) {
  ShellApp app;
  DirectCall direct(app);
  // Names are matched exactly: another case, a trailing blank or a missing last letter is enough
  // to leave the call unserved.
  for (const char* name : {"Go_back", "go_back ", "go_bac", "probe_url"}) {
    EXPECT_FALSE(direct.call(name, nlohmann::json::object())) << name;
  }
  // The correct name is served through the same path, so the refusals above come from the names
  // and not from DirectCall.
  auto back = direct.call("go_back", nlohmann::json::object());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->ok);
}

}  // namespace
}  // namespace kivo::testing
