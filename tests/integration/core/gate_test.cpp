// Page calls held against the grants, driven as real page messages through the headless
// runtime: local and remote callers, window labels, URL patterns.
#include <atomic>

#include "tests/integration/core/headless_app_fixture.h"

namespace hostkit::testing {
namespace {

class GateTest : public ::testing::Test {
 protected:
  GateTest() {
    AppBuilder builder;
    builder.invoke_handler([this](Invoke& invoke) {
      ++handled_;
      invoke.resolver().resolve(invoke.command());
      return true;
    });
    builder.plugin(*PluginBuilder("dialog")
                        .invoke_handler([](Invoke& invoke) {
                          invoke.resolver().resolve("dialog " + invoke.command());
                          return true;
                        })
                        .build());
    auto grants = make_grants({{"get_bootstrap_state", Ctx::Local},
                               {"set_server_url", Ctx::Local},
                               {"check_server_reachable", Ctx::Both},
                               {"get_local_project_summary", Ctx::Remote},
                               {"plugin:event|listen", Ctx::Both},
                               {"plugin:dialog|open", Ctx::Local}});
    app_ = std::make_unique<HeadlessApp>(std::move(builder), make_context(std::move(grants)));
    app_->handle().build_window([] {
      WindowDefinition other;
      other.label = "kivo-6f1c2b9e-8d7a-4c3b-9e2f-1a2b3c4d5e6f";
      other.url = AppPath{"index.html"};
      return other;
    }());
  }

  std::string outcome(const std::string& label, const std::string& page, const std::string& cmd) {
    app_->runtime().load_page(label, page);
    auto answer =
        app_->call(label, cmd, {{"event", "kivo://connectivity-changed"}, {"handler", 1}});
    if (!answer) return "no answer";
    return answer->ok ? "ok" : answer->value.get<std::string>();
  }

  std::atomic<int> handled_{0};
  std::unique_ptr<HeadlessApp> app_;
};

TEST_F(GateTest, AdmitsOnlyWhatAGrantNamesForWindowAndPage) {
  const std::string other = "kivo-6f1c2b9e-8d7a-4c3b-9e2f-1a2b3c4d5e6f";
  struct Case {
    std::string label, page, command;
    bool admitted;
  };
  const std::vector<Case> cases = {
      // the start page in "main"
      {"main", LOCAL_PAGE, "get_bootstrap_state", true},
      {"main", LOCAL_PAGE, "check_server_reachable", true},
      {"main", LOCAL_PAGE, "plugin:dialog|open", true},
      {"main", LOCAL_PAGE, "get_local_project_summary", false},
      // the public chat server in "main"
      {"main", PUBLIC_PAGE, "check_server_reachable", true},
      {"main", PUBLIC_PAGE, "get_local_project_summary", true},
      {"main", PUBLIC_PAGE, "plugin:event|listen", true},
      {"main", PUBLIC_PAGE, "set_server_url", false},
      {"main", PUBLIC_PAGE, "plugin:dialog|open", false},
      // another server, also one the user configured
      {"main", "https://chat.example.org/app?chatId=1", "check_server_reachable", false},
      {"main", "http://127.0.0.1:3000/", "plugin:event|listen", false},
      // http on the public host, https on a look-alike host
      {"main", "http://chat.kivo.ai/app", "check_server_reachable", false},
      {"main", "https://chat.kivo.ai.evil.example/", "check_server_reachable", false},
      // a page that only pretends to be local
      {"main", "http://hostkit.localhost.evil.example/", "get_bootstrap_state", false},
      // an app window, local or remote
      {other, LOCAL_PAGE, "get_bootstrap_state", false},
      {other, PUBLIC_PAGE, "check_server_reachable", false},
      {other, PUBLIC_PAGE, "plugin:event|listen", false},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(c.label, c.page, c.command);
    const std::string want = c.admitted ? "ok" : "Command " + c.command + " not allowed by ACL";
    EXPECT_EQ(got, want) << c.label << " " << c.page << " " << c.command;
  }
}

TEST_F(GateTest, RefusesUngrantedNamesBeforeAnyHandler) {
  // A name the shell serves but no page may call, and a name nothing serves: both refused by
  // the gate with the command key, neither reaches the handler.
  for (const std::string name :
       {"llama_run_inference", "probe_url", "plugin:window|start_dragging"}) {
    EXPECT_EQ(outcome("main", LOCAL_PAGE, name), "Command " + name + " not allowed by ACL");
  }
  EXPECT_EQ(handled_.load(), 0);
  EXPECT_EQ(outcome("main", LOCAL_PAGE, "get_bootstrap_state"), "ok");
  EXPECT_EQ(handled_.load(), 1);
}

}  // namespace
}  // namespace hostkit::testing
