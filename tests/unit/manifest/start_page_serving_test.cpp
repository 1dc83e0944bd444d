/*
 * Requests the built-in start page, script and logo from the local asset handler and checks
 * status, type, policy header and body. A shared fixture keeps the provider, the policy and a
 * nonce counter. Requests go through serve(), whose callback hands out the next counter value, so
 * a test that reads the counter right after a request knows which nonce to look for in the policy
 * and in the page.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "framework/core/assets/local_asset_protocol.h"
#include "manifest/builtin_values.h"
#include "manifest/embedded_asset_provider.h"

namespace kivo::manifest {
namespace {

// The built-in assets served by the framework's local origin under the built-in policy.
class StartPageServingTest : public ::testing::Test {
 protected:
  webview::HttpResponse serve(std::string_view uri) const {
    // Increments before returning, so the first nonce handed out is 42 and the counter then equals
    // the latest one.
    return hostkit::serve_local_asset(uri, provider, policy, [this] { return ++nonce; });
  }

  static std::string header(const webview::HttpResponse& response, std::string_view name) {
    const auto* values = response.headers.find(name);
    // An absent header and a header without values both read as empty text.
    return values == nullptr || values->empty() ? std::string() : values->front();
  }

  static std::string directive(const std::string& policy, const std::string& name) {
    std::smatch match;
    // The name must stand at the start or after a semicolon and be followed by a space, so
    // "script-src" does not match inside "script-src-elem". Group 2 runs up to the next semicolon.
    const std::regex pattern("(^|; *)" + name + " ([^;]*)");
    return std::regex_search(policy, match, pattern) ? match[2].str() : std::string();
  }

  const EmbeddedAssetProvider provider{assemble_embedded_asset_record()};
  const hostkit::LocalContentPolicy policy{CONTENT_POLICY, true};
  // Mutable because serve() is const and its callback still has to advance the counter.
  mutable std::uint64_t nonce = 41;
};

TEST_F(StartPageServingTest, RootAndIndexServeTheStartPageWithTwoHashesAndOneStyleNonce) {
  const auto hashes = provider.page_hash_sources("/index.html");
  // The last address names no asset and is still expected to give the start page with status 200.
  for (const char* uri : {"hostkit://localhost/", "hostkit://localhost/index",
                          "hostkit://localhost/index.html", "hostkit://localhost/no/such/page"}) {
    SCOPED_TRACE(uri);
    const auto response = serve(uri);
    ASSERT_EQ(response.status, 200);
    EXPECT_THAT(header(response, "Content-Type"), ::testing::StartsWith("text/html"));

    const std::string csp = header(response, "Content-Security-Policy");
    // Must be read after serve(), since each turn of the loop expects a new nonce.
    const std::string nonce_text = std::to_string(nonce);
    // The comparison is of the whole text, so the global hash has to come before the page hash.
    EXPECT_EQ(directive(csp, "script-src"), "'self' 'unsafe-inline' " +
                                                std::string(hashes.global[0].source) + " " +
                                                std::string(hashes.page[0].source));
    EXPECT_EQ(directive(csp, "style-src"), "'self' 'unsafe-inline' 'nonce-" + nonce_text + "'");
    EXPECT_EQ(directive(csp, "connect-src"), "'self' " + std::string(PUBLIC_CHAT_ORIGIN));

    const std::string page(response.body.begin(), response.body.end());
    EXPECT_NE(page.find("<style nonce=\"" + nonce_text + "\">"), std::string::npos);
    EXPECT_EQ(page.find("{{HOSTKIT_STYLE_NONCE}}"), std::string::npos);
    EXPECT_NE(page.find("<title>Kivo</title>"), std::string::npos);
  }
}

TEST_F(StartPageServingTest, ScriptAndLogoCarryNoPolicy) {
  const auto script = serve("hostkit://localhost/titlebar.js");
  ASSERT_EQ(script.status, 200);
  EXPECT_EQ(header(script, "Content-Type"), "text/javascript");
  EXPECT_FALSE(script.headers.contains("Content-Security-Policy"));

  const auto logo = serve("hostkit://localhost/logo.png");
  ASSERT_EQ(logo.status, 200);
  EXPECT_EQ(header(logo, "Content-Type"), "image/png");
  EXPECT_FALSE(logo.headers.contains("Content-Security-Policy"));
}

}  // namespace
}  // namespace kivo::manifest
