/*
 * Checks the path from a request URI to an asset key, from the key to the asset that answers, and
 * from there to the headers and the adjusted HTML body. The fixture fills a provider in memory and
 * hands the server a counter in place of random nonces, so the expected policies and pages can be
 * written out with fixed numbers. Each test gets a fixture of its own, so assets added and nonces
 * used in one test do not show in the next.
 */
#include "framework/core/assets/local_asset_protocol.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/core/assets/memory_asset_provider.h"

namespace hostkit {
namespace {

constexpr std::string_view POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src "
    "'self' 'unsafe-inline'; connect-src 'self' https://chat.kivo.ai";

constexpr std::string_view START_PAGE =
    "<html><style nonce=\"{{HOSTKIT_STYLE_NONCE}}\">body{}</style>"
    "<script>\n  start();\n</script></html>";

// The eight signature bytes of a PNG file and some filler: enough to tell the type from the
// content, whatever the asset is called.
const std::string PNG_BYTES = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";

std::string body_text(const webview::HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

// The built-in set of the application: a start page, its script and its logo.
class LocalAssetProtocol : public ::testing::Test {
 protected:
  LocalAssetProtocol() {
    assets.add_asset("/logo.png", PNG_BYTES)
        .add_asset("/titlebar.js", "titlebar();")
        .add_asset("/index.html", START_PAGE)
        .add_asset("/about.html", "<p>about</p>")
        .add_asset("/docs/index.html", "<p>docs</p>")
        .add_global_hash(ContentPolicyHashKind::Script, "'sha256-TITLEBAR='")
        .add_page_hash("/index.html", ContentPolicyHashKind::Script, "'sha256-INLINE='");
  }

  // The second field of the policy switches the nonces and hashes on. The counter runs on across
  // calls within one test, so only the first nonce handed out is 42.
  webview::HttpResponse serve(std::string_view uri, LocalContentPolicy policy = {POLICY, true}) {
    return serve_local_asset(uri, assets, policy, [this] { return next_nonce++; });
  }

  MemoryAssetProvider assets;
  std::uint64_t next_nonce = 42;
};

TEST(LocalAssetKey, PathRules) {
  struct Case {
    std::string_view uri;
    std::string_view key;
  };
  // Query and fragment are dropped and an empty path means the start page. One trailing slash is
  // cut, not all of them, so "/docs//" keeps one. Valid percent escapes are decoded, even %2F into
  // a slash, while broken ones such as %zz and %4 stay as text.
  const std::vector<Case> cases = {
      {"hostkit://localhost/", "/index.html"},
      {"hostkit://localhost", "/index.html"},
      {"http://hostkit.localhost/?x=1", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index"},
      {"/docs/", "/docs"},
      {"/docs//", "/docs/"},
      {"/%69ndex.html", "/index.html"},
      {"/a%2Fb", "/a/b"},
      {"/%zz%4", "/%zz%4"},
      {"hostkit://localhost/a/b.js?v=2#top", "/a/b.js"},
      {"/title bar.js", "/title bar.js"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local_asset_key(local_asset_request_path(c.uri)), c.key) << c.uri;
  }
}

TEST_F(LocalAssetProtocol, FallbacksPickTheFirstAssetThatExists) {
  struct Case {
    std::string_view uri;
    std::string_view body_starts_with;
  };
  // "/about" has no asset of its own, so "/about.html" answers; "/docs" leads to
  // "/docs/index.html". A path that matches nothing gets the start page with status 200, as HTML
  // even when it ends in .js.
  const std::vector<Case> cases = {
      {"hostkit://localhost/about", "<p>about</p>"},
      {"hostkit://localhost/docs", "<p>docs</p>"},
      {"hostkit://localhost/docs/", "<p>docs</p>"},
      {"hostkit://localhost/index", "<html>"},
      {"hostkit://localhost/no/such/thing.js", "<html>"},
      {"hostkit://localhost/", "<html>"},
  };
  for (const auto& c : cases) {
    const auto response = serve(c.uri);
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_TRUE(body_text(response).starts_with(c.body_starts_with)) << c.uri;
    EXPECT_EQ(response.headers.first("content-type"), "text/html") << c.uri;
  }
}

TEST_F(LocalAssetProtocol, NoAssetAtAllAnswersNotFound) {
  // The start page is the last fallback, so a 404 needs a provider that lacks even that.
  MemoryAssetProvider empty;
  const auto response = serve_local_asset("hostkit://localhost/", empty, {POLICY, true});
  EXPECT_EQ(response.status, 404);
  EXPECT_FALSE(response.headers.contains("content-security-policy"));
}

TEST_F(LocalAssetProtocol, StartPageGetsNoncesAndBothHashes) {
  const auto response = serve("hostkit://localhost/");
  // The page has a style marker but no script marker, so only style-src gets a nonce. In
  // script-src the hash for all pages comes before the hash for this page, both after the sources
  // already there.
  EXPECT_EQ(response.headers.first("content-security-policy"),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline' "
            "'nonce-42'; script-src 'self' 'unsafe-inline' 'sha256-TITLEBAR=' 'sha256-INLINE='; "
            "connect-src 'self' https://chat.kivo.ai");
  EXPECT_EQ(body_text(response),
            "<html><style nonce=\"42\">body{}</style><script>\n  start();\n</script></html>");
}

TEST_F(LocalAssetProtocol, EachLoadGetsItsOwnRandomNonce) {
  std::set<std::string> nonces;
  for (int load = 0; load < 3; ++load) {
    // No nonce source is passed, so the default one is under test here.
    const auto response = serve_local_asset("/", assets, {POLICY, true});
    const std::string policy(response.headers.first("content-security-policy"));
    const std::size_t at = policy.find("'nonce-");
    ASSERT_NE(at, std::string::npos);
    // The search text 'nonce- is seven characters long with its quote, so the value starts at + 7
    // and ends before the next quote; for 'nonce-42' the length comes to 2.
    const std::string nonce = policy.substr(at + 7, policy.find('\'', at + 7) - at - 7);
    EXPECT_FALSE(nonce.empty());
    // Header and page must carry the same value, or a browser would not match the element to the
    // policy.
    EXPECT_NE(body_text(response).find("nonce=\"" + nonce + "\""), std::string::npos);
    nonces.insert(nonce);
  }
  EXPECT_EQ(nonces.size(), 3u);
}

TEST_F(LocalAssetProtocol, NonHtmlAssetsCarryNoPolicy) {
  const auto script = serve("hostkit://localhost/titlebar.js");
  EXPECT_EQ(script.headers.first("content-type"), "text/javascript");
  EXPECT_FALSE(script.headers.contains("content-security-policy"));
  EXPECT_EQ(body_text(script), "titlebar();");

  const auto logo = serve("hostkit://localhost/logo.png");
  EXPECT_EQ(logo.headers.first("content-type"), "image/png");
  EXPECT_FALSE(logo.headers.contains("content-security-policy"));
  // Binary content must pass through byte for byte, as no marker is replaced outside HTML.
  EXPECT_EQ(body_text(logo), PNG_BYTES);
}

TEST_F(LocalAssetProtocol, ContentTypeFromBytesBeforeExtension) {
  // The three assets cover the order of the rules: PNG bytes win over .bin, "{}" has no signature
  // so .json decides, and "/x" offers neither and gets the general type.
  assets.add_asset("/picture.bin", PNG_BYTES).add_asset("/data.json", "{}").add_asset("/x", "?");
  EXPECT_EQ(serve("/picture.bin").headers.first("content-type"), "image/png");
  EXPECT_EQ(serve("/data.json").headers.first("content-type"), "application/json");
  EXPECT_EQ(serve("/x").headers.first("content-type"), "application/octet-stream");
}

TEST_F(LocalAssetProtocol, MissingDirectivesAreCreatedWithSelfAndEveryMarkerGetsANonce) {
  assets.add_asset("/two.html",
                   "<script nonce=\"{{HOSTKIT_SCRIPT_NONCE}}\"></script>"
                   "<script nonce=\"{{HOSTKIT_SCRIPT_NONCE}}\"></script>"
                   "<style nonce=\"{{HOSTKIT_STYLE_NONCE}}\"></style>");
  const auto response = serve("/two.html", {"default-src 'none'", true});
  // The new directives start from 'self' and do not take over 'none' from default-src. The hash
  // for all pages applies here, while the one added for "/index.html" does not. Each of the three
  // markers uses up one nonce, 42 to 44.
  EXPECT_EQ(response.headers.first("content-security-policy"),
            "default-src 'none'; script-src 'self' 'nonce-42' 'nonce-43' 'sha256-TITLEBAR='; "
            "style-src 'self' 'nonce-44'");
  EXPECT_EQ(body_text(response),
            "<script nonce=\"42\"></script><script nonce=\"43\"></script><style "
            "nonce=\"44\"></style>");
}

TEST_F(LocalAssetProtocol, WithoutPolicyOrAdditionsPagesStayAsWritten) {
  // Without a policy the markers stay in the page even though additions are switched on; below,
  // the policy is sent as given but nothing is added to it.
  const auto no_policy = serve("/", {std::nullopt, true});
  EXPECT_FALSE(no_policy.headers.contains("content-security-policy"));
  EXPECT_EQ(body_text(no_policy), START_PAGE);

  const auto no_additions = serve("/", {POLICY, false});
  EXPECT_EQ(no_additions.headers.first("content-security-policy"), POLICY);
  EXPECT_EQ(body_text(no_additions), START_PAGE);
}

}  // namespace
}  // namespace hostkit
