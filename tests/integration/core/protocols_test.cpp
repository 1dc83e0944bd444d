// The two local protocols as the web view reaches them: the command protocol over HTTP and the
// built-in pages of the local origin.
#include "tests/integration/core/headless_app_fixture.h"

namespace hostkit::testing {
namespace {

// Only get_server_url is granted, for local and public pages alike, so the outcome of a request
// depends on its headers, method and body and not on the kind of page.
class ProtocolsTest : public ::testing::Test {
 protected:
  ProtocolsTest() {
    AppBuilder builder;
    builder.invoke_handler([](Invoke& invoke) {
      invoke.resolver().resolve({{"echo", invoke.command()}});
      return invoke.command() == "get_server_url";
    });
    app_ = std::make_unique<HeadlessApp>(
        std::move(builder), make_context(make_grants({{"get_server_url", Ctx::Both}})));
  }

  // Builds a request that is correct in every part. The tests change one part of their own copy,
  // so a refusal can be traced to that part.
  webview::HttpRequest ipc_request(std::string command, std::string origin) {
    webview::HttpRequest request;
    request.method = "POST";
    request.uri = "http://ipc.localhost/" + command;
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Hostkit-Callback", "11");
    request.headers.set("Hostkit-Error", "12");
    request.headers.set("Hostkit-Invoke-Key", app_->invoke_key());
    request.headers.set("Origin", origin);
    // An empty JSON object, the payload of a command without arguments.
    request.body = {'{', '}'};
    return request;
  }

  std::optional<webview::HttpResponse> send(webview::HttpRequest request) {
    return app_->runtime().protocol_request("main", "ipc", std::move(request));
  }

  std::unique_ptr<HeadlessApp> app_;
};

// All three requests come from the same window and differ in the Origin header alone, so the
// change from 200 to 400 can only come from that header.
TEST_F(ProtocolsTest, CommandOverHttpIsGatedByTheOriginHeader) {
  auto ok = send(ipc_request("get_server_url", "http://hostkit.localhost"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(nlohmann::json::parse(ok->body), (nlohmann::json{{"echo", "get_server_url"}}));
  // The page and the command address have different origins, so a browser lets the page read the
  // answer only with this header.
  EXPECT_EQ(ok->headers.first("Access-Control-Allow-Origin"), "*");

  auto remote = send(ipc_request("get_server_url", "https://chat.kivo.ai"));
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->status, 200);

  // This origin matches neither the local pages nor PUBLIC_PATTERN, so the gate answers with the
  // same text that a posted message gets.
  auto refused = send(ipc_request("get_server_url", "https://elsewhere.example"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(nlohmann::json::parse(refused->body), "Command get_server_url not allowed by ACL");
}

TEST_F(ProtocolsTest, MalformedRequestsGetAClear400) {
  auto no_callback = ipc_request("get_server_url", "http://hostkit.localhost");
  // The callback id has to be a number.
  no_callback.headers.set("Hostkit-Callback", "x");
  auto bad_json = ipc_request("get_server_url", "http://hostkit.localhost");
  // The body ends inside a string, so it cannot be parsed as JSON.
  bad_json.body = {'{', '"'};
  auto no_command = ipc_request("", "http://hostkit.localhost");
  auto wrong_method = ipc_request("get_server_url", "http://hostkit.localhost");
  wrong_method.method = "GET";
  for (auto& request : {no_callback, bad_json, no_command, wrong_method}) {
    auto response = send(request);
    ASSERT_TRUE(response) << request.uri;
    EXPECT_EQ(response->status, 400) << request.uri;
    EXPECT_EQ(response->headers.first("Content-Type"), "text/plain");
    EXPECT_FALSE(response->body.empty());
  }
  // A wrong key is kept apart from the malformed requests because its status is 403, not 400. A
  // posted message with a wrong key gets no answer at all, but an HTTP request still has to be
  // completed with a response.
  auto wrong_key = ipc_request("get_server_url", "http://hostkit.localhost");
  wrong_key.headers.set("Hostkit-Invoke-Key", "guess");
  auto dropped = send(wrong_key);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->status, 403);
}

TEST_F(ProtocolsTest, LocalOriginServesPagesWithFreshNoncesAndScriptsWithoutPolicy) {
  auto page = [&](std::string uri) {
    webview::HttpRequest request;
    request.uri = std::move(uri);
    return app_->runtime().protocol_request("main", "hostkit", request);
  };
  // Neither address names the file, yet both have to lead to index.html, the only page among the
  // assets.
  auto first = page("http://hostkit.localhost/");
  auto second = page("http://hostkit.localhost/index");
  ASSERT_TRUE(first && second);
  const std::string first_policy(first->headers.first("Content-Security-Policy"));
  const std::string second_policy(second->headers.first("Content-Security-Policy"));
  EXPECT_NE(first_policy.find("'nonce-"), std::string::npos);
  // The same page served twice has to carry two different policies; with a fixed nonce they would
  // be equal.
  EXPECT_NE(first_policy, second_policy);
  auto script = page("http://hostkit.localhost/titlebar.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_FALSE(script->headers.contains("Content-Security-Policy"));
}

TEST_F(ProtocolsTest, WindowStartsOnTheLocalOriginWithThePageScripts) {
  auto record = app_->runtime().window("main");
  ASSERT_TRUE(record);
  // The window was defined with the bare path index.html, which has to become a full address on
  // the local origin.
  EXPECT_EQ(record->options.start_url, "http://hostkit.localhost/index.html");
  EXPECT_TRUE(record->options.protocols.contains("ipc"));
  EXPECT_TRUE(record->options.protocols.contains("hostkit"));
}

}  // namespace
}  // namespace hostkit::testing
