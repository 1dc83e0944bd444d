// The application's real description on the headless runtime: window "main" from the
// description, the start page from the embedded assets, and page calls held against the real
// grants by the framework's gate.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "manifest/generated_context.h"
#include "tests/integration/core/headless_app_fixture.h"

namespace kivo::manifest {
namespace {

using hostkit::testing::HeadlessApp;

// Label of the second window. The cases below expect it to be refused calls that "main" may make
// from the same pages.
constexpr const char* OTHER_WINDOW = "kivo-0f8fad5b-d9cb-469f-a165-70867728950e";

// Starts a whole headless application for each test. The handlers answer a call with its own
// command name and do no work, so what a page gets back depends on the gate and not on what a
// command does.
class ManifestGateTest : public ::testing::Test {
 protected:
  ManifestGateTest() {
    hostkit::AppBuilder builder;
    // Captures this, so the handler needs the fixture to stay in place for as long as the
    // application exists.
    builder.invoke_handler([this](hostkit::Invoke& invoke) {
      ++handled_;
      invoke.resolver().resolve(invoke.command());
      return true;
    });
    // Stand-ins for the plugins the shell registers under these names.
    for (const char* name : {"dialog", "os", "window-state", "shell"}) {
      builder.plugin(*hostkit::PluginBuilder(name)
                          .invoke_handler([](hostkit::Invoke& invoke) {
                            invoke.resolver().resolve(invoke.command());
                            return true;
                          })
                          .build());
    }
    hostkit::GeneratedContext context;
    // Fills the context in place, so it must run before the context is moved into the application.
    generated_context_entry(context, assemble_embedded_asset_record());
    app_ = std::make_unique<HeadlessApp>(std::move(builder), std::move(context));
    // Only the second window is built by hand; "main" has to come from the description, which the
    // first test relies on.
    app_->handle().build_window([] {
      hostkit::WindowDefinition other;
      other.label = OTHER_WINDOW;
      other.url = hostkit::AppPath{"index.html"};
      return other;
    }());
    // The origin is asked of the running application, so this line has to follow its construction.
    local_page_ = app_->runtime().local_origin(false) + "/index.html";
  }

  // "ok", or the refusal text the page received.
  std::string outcome(const std::string& label, const std::string& page,
                      const std::string& command) {
    // Loads the page before calling, because the expected answer depends on the page the window
    // shows. Each case sets its own page, so the order of the cases does not matter.
    app_->runtime().load_page(label, page);
    const auto answer =
        app_->call(label, command, {{"event", "kivo://connectivity-changed"}, {"handler", 1}});
    // Kept apart from a refusal, so that a call nobody answers cannot pass as one the gate turned
    // down.
    if (!answer) return "no answer";
    return answer->ok ? "ok" : answer->value.get<std::string>();
  }

  std::atomic<int> handled_{0};
  // Declared after handled_ and therefore destroyed before it, as the handler inside the
  // application writes to that counter.
  std::unique_ptr<HeadlessApp> app_;
  std::string local_page_;
};

TEST_F(ManifestGateTest, MainWindowOpensOnTheStartPage) {
  const auto main = app_->runtime().window("main");
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(main->options.start_url, local_page_);
  EXPECT_EQ(main->definition.width, 1200);
  EXPECT_EQ(main->definition.height, 800);
  EXPECT_EQ(main->definition.min_width, 800);
  EXPECT_EQ(main->definition.min_height, 600);
  EXPECT_EQ(main->definition.title, "KIVO");

  // Asks for the bare root and expects the start page back, recognised by the text of its retry
  // button.
  webview::HttpRequest request;
  request.uri = app_->runtime().local_origin(false) + "/";
  const auto page = app_->runtime().protocol_request("main", "hostkit", request);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->status, 200);
  const std::string body(page->body.begin(), page->body.end());
  EXPECT_NE(body.find("Retry Now"), std::string::npos);
  const std::string policy(page->headers.first("Content-Security-Policy"));
  // Counts the script hashes in the policy. The search includes the opening quote, and restarting
  // at + 1 steps off the match just counted; a policy without hashes gives 0.
  std::size_t hashes = 0;
  for (auto at = policy.find("'sha256-"); at != std::string::npos;
       at = policy.find("'sha256-", at + 1)) {
    ++hashes;
  }
  EXPECT_EQ(hashes, 2U) << policy;
  // The search text stops at the nonce prefix, so the value that follows is left open.
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-"), std::string::npos);
}

TEST_F(ManifestGateTest, PageCallsFollowTheGrants) {
  const std::string chat = "https://chat.kivo.ai/app?chatId=42";
  struct Case {
    std::string label;
    std::string page;
    std::string command;
    bool admitted;
  };
  // The same command can change sides with the page: set_server_url is admitted on the start page
  // and refused on the chat page. For check_server_reachable, another host or plain http in place
  // of https is enough to be refused.
  const std::vector<Case> cases{
      {"main", local_page_, "get_bootstrap_state", true},
      {"main", local_page_, "set_server_url", true},
      {"main", local_page_, "check_server_reachable", true},
      {"main", local_page_, "navigate_to", true},
      {"main", local_page_, "plugin:dialog|message", true},
      {"main", local_page_, "plugin:os|platform", true},
      {"main", local_page_, "plugin:window-state|filename", true},
      {"main", local_page_, "get_local_project_summary", false},
      {"main", local_page_, "plugin:os|hostname", false},
      {"main", local_page_, "plugin:shell|execute", false},
      {"main", chat, "check_server_reachable", true},
      {"main", chat, "list_local_project_summaries", true},
      {"main", chat, "start_drag_window", true},
      {"main", chat, "plugin:event|listen", true},
      {"main", chat, "plugin:shell|open", true},
      {"main", chat, "set_server_url", false},
      {"main", chat, "install_pack", false},
      {"main", chat, "navigate_to", false},
      {"main", chat, "plugin:dialog|open", false},
      {"main", chat, "plugin:window-state|filename", false},
      {"main", "https://chat.example.com/app?chatId=1", "check_server_reachable", false},
      {"main", "https://chat.example.com/", "plugin:event|listen", false},
      {"main", "http://chat.kivo.ai/", "check_server_reachable", false},
      {OTHER_WINDOW, local_page_, "get_bootstrap_state", false},
      {OTHER_WINDOW, chat, "plugin:event|listen", false},
      {"main", local_page_, "llama_run_inference", false},
      {"main", local_page_, "probe_url", false},
      {"main", chat, "plugin:window|start_dragging", false},
  };
  for (const auto& c : cases) {
    // The whole refusal text is compared, for example "Command probe_url not allowed by ACL", so a
    // call that fails for another reason does not count as refused.
    const std::string want = c.admitted ? "ok" : "Command " + c.command + " not allowed by ACL";
    EXPECT_EQ(outcome(c.label, c.page, c.command), want)
        << c.label << " " << c.page << " " << c.command;
  }
}

}  // namespace
}  // namespace kivo::manifest
