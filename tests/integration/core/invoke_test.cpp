// The framework's texts for arguments and unknown commands, the dropped call with a wrong
// invocation key, and async commands answered from a task.
#include <atomic>

#include "tests/integration/core/headless_app_fixture.h"

namespace hostkit::testing {
namespace {

// The handler treats calls in three ways: it answers at once, hands the call to a task, or returns
// false for a name it does not serve. Go_back is granted but not served, so it passes the gate and
// reaches that last return.
class InvokeTest : public ::testing::Test {
 protected:
  InvokeTest() {
    AppBuilder builder;
    builder.invoke_handler([this](Invoke& invoke) {
      ++handled_;
      if (invoke.command() == "set_server_url") {
        auto url = invoke.arg<std::string>("url");
        // The comma expression rejects the call and still returns true: a rejected call counts as
        // handled, and false would mean that the command is unknown.
        if (!url) return invoke.resolver().reject(url.error()), true;
        invoke.resolver().resolve(*url);
        return true;
      }
      if (invoke.command() == "install_pack") {
        // async: the whole call moves into a task
        invoke.app().async_runtime().spawn([invoke = std::move(invoke)]() mutable {
          // The task owns the call now, so the argument check also runs here, and both outcomes
          // are answered through the moved resolver.
          auto pack = invoke.arg<std::string>("packName");
          if (!pack) return invoke.resolver().reject(pack.error());
          invoke.resolver().resolve("installed " + *pack);
        });
        // True means the call was taken, not that it was answered. The call has been moved from at
        // this point and must not be used again.
        return true;
      }
      return false;
    });
    auto grants = make_grants(
        {{"set_server_url", Ctx::Local}, {"install_pack", Ctx::Local}, {"Go_back", Ctx::Local}});
    app_ = std::make_unique<HeadlessApp>(std::move(builder), make_context(std::move(grants)));
    // The grants are for local pages, so without this page the gate would refuse the calls before
    // the handler sees them.
    app_->runtime().load_page("main", LOCAL_PAGE);
  }

  // Counts the calls that reach the handler. It is atomic because the test's thread reads it while
  // the loop has a thread of its own.
  std::atomic<int> handled_{0};
  std::unique_ptr<HeadlessApp> app_;
};

TEST_F(InvokeTest, ArgumentErrorsCarryKeyCommandAndCause) {
  struct Case {
    nlohmann::json payload;
    std::string text;
  };
  // A key that is absent and a key that is null give different texts: the first is reported as
  // missing, the second as a wrong type.
  const std::vector<Case> cases = {
      {nlohmann::json::object(),
       "invalid args `url` for command `set_server_url`: command set_server_url missing required "
       "key url"},
      {{{"url", 5}},
       "invalid args `url` for command `set_server_url`: invalid type: integer `5`, expected a "
       "string"},
      {{{"url", nullptr}},
       "invalid args `url` for command `set_server_url`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto answer = app_->call("main", "set_server_url", c.payload);
    ASSERT_TRUE(answer) << c.payload;
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, c.text);
  }
  auto good = app_->call("main", "set_server_url", {{"url", "https://chat.kivo.ai"}});
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->ok);
  EXPECT_EQ(good->value, "https://chat.kivo.ai");
}

// A bytes payload cannot be sent with call(), which writes JSON, so the request goes through the
// command protocol and sets the ids, the key and the origin by hand.
TEST_F(InvokeTest, RawPayloadWhereAnObjectIsNeeded) {
  webview::HttpRequest request;
  request.method = "POST";
  request.uri = "http://ipc.localhost/set_server_url";
  request.headers.set("Content-Type", "application/octet-stream");
  request.headers.set("Hostkit-Callback", "1");
  request.headers.set("Hostkit-Error", "2");
  request.headers.set("Hostkit-Invoke-Key", app_->invoke_key());
  request.headers.set("Origin", "http://hostkit.localhost");
  request.body = {1, 2, 3};
  auto response = app_->runtime().protocol_request("main", "ipc", request);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 400);
  // The rejection text arrives as a JSON string, so the body is parsed before it is compared.
  EXPECT_EQ(nlohmann::json::parse(response->body),
            "invalid args `url` for command `set_server_url`: command set_server_url expected a "
            "value for key url but the IPC call used a bytes payload");
}

// The name is granted in the fixture; otherwise the gate's refusal would come first and this text
// would never be seen. The capital letter has to survive into the message.
TEST_F(InvokeTest, UnknownCommandIsNotFoundWithItsExactName) {
  auto answer = app_->call("main", "Go_back");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "Command Go_back not found");
}

TEST_F(InvokeTest, WrongInvocationKeyIsDropped) {
  const int before = handled_.load();
  // No answer is expected, so the wait lasts its full length; 200 ms keeps the test shorter than
  // the default of 3000 ms would.
  auto answer = app_->call("main", "set_server_url", {{"url", "x"}}, "not-the-key",
                           std::chrono::milliseconds(200));
  EXPECT_FALSE(answer);
  // An empty answer alone could also mean a lost reply. The unchanged count shows that the handler
  // was not entered.
  EXPECT_EQ(handled_.load(), before);
}

// The second call lacks its argument, so the task's rejection path is covered as well as its
// success.
TEST_F(InvokeTest, AsyncCommandsAreAnsweredByTheirTasks) {
  auto first = app_->call("main", "install_pack", {{"packName", "flowise"}});
  auto second = app_->call("main", "install_pack", nlohmann::json::object());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->value, "installed flowise");
  EXPECT_EQ(second->value,
            "invalid args `packName` for command `install_pack`: command install_pack missing "
            "required key packName");
}

// What parsing loses (a key given twice, the written form of a number) is still there for a
// command that asks for the argument as the page wrote it.
TEST(RawArguments, TheArgumentAsThePageWroteItReachesTheCommand) {
  AppBuilder builder;
  builder.invoke_handler([](Invoke& invoke) {
    auto node = invoke.raw_arg("params");
    if (!node) return invoke.resolver().reject("no raw argument"), true;
    // The members are returned as an array of pairs, because a JSON object would merge the two
    // members named n into one.
    nlohmann::json members = nlohmann::json::array();
    for (const base::JsonMember& member : node->members)
      members.push_back({member.key, member.value.text});
    invoke.resolver().resolve(members);
    return true;
  });
  HeadlessApp app(std::move(builder), make_context(make_grants({{"records", Ctx::Local}})));
  app.runtime().load_page("main", LOCAL_PAGE);
  // The message is written as text because building it with the JSON library would lose what is
  // tested: the second n would replace the first, -0 would become 0, and 18446744073709551616 is 2
  // to the power of 64, one more than the largest 64-bit integer.
  const std::string message =
      R"({"cmd":"records","callback":7,"error":8,"invokeKey":")" + app.invoke_key() +
      R"(","payload":{"params":{"n":1,"n":-0,"big":18446744073709551616}}})";
  app.runtime().post_page_message("main", message);
  std::optional<PageAnswer> answer;
  app.runtime().wait_for_script(
      "main",
      [&](const std::string& script) {
        // The ids are the 7 and 8 written in the message above. A script that answers neither
        // gives an empty result, and the wait goes on.
        answer = HeadlessApp::parse_answer(script, 7, 8);
        return answer.has_value();
      },
      std::chrono::milliseconds(3000));
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->ok) << answer->value.dump();
  EXPECT_EQ(answer->value,
            nlohmann::json::parse(R"([["n","1"],["n","-0"],["big","18446744073709551616"]])"));
}

}  // namespace
}  // namespace hostkit::testing
