/*
 * Checks how the builder gathers options before any web view exists: its defaults, which setters
 * replace and which accumulate, and how it reports a duplicate protocol. The tests call chained
 * setters and then read the public option structs directly. No engine is started, and a local
 * NativeEnvironment takes the place of the real one.
 */
#include "webview/webview_builder.h"

#include <gtest/gtest.h>

namespace webview {

// This test stands in for a backend: it completes the engine reference type itself.
struct NativeEnvironment {
  // Each destruction adds one to the caller's counter, which lets a test see the moment the last
  // shared reference goes away.
  explicit NativeEnvironment(int* released) : released_(released) {}
  ~NativeEnvironment() { ++*released_; }
  int* released_;
};

namespace {

TEST(WebViewBuilder, NewBuilderHasTheDocumentedDefaults) {
  const WebContext context = web_context_new(std::nullopt);
  WebViewBuilder builder = webview_builder_new(context);
  const auto& o = builder.options;
  const auto& w = builder.windows_options;

  EXPECT_TRUE(o.visible);
  EXPECT_TRUE(o.focused);
  EXPECT_TRUE(o.autoplay);
  EXPECT_TRUE(o.general_autofill);
  EXPECT_TRUE(w.accelerator_keys);
  EXPECT_TRUE(w.default_context_menus);
  // These switches are all off by default, so each of these features has to be asked for. The loop
  // reports a failure without naming the switch.
  for (bool off :
       {o.transparent, o.zoom_hotkeys, o.clipboard_access, o.devtools, o.swipe_navigation,
        o.private_mode, o.scripts_disabled, w.https_scheme, w.load_extensions}) {
    EXPECT_FALSE(off);
  }
  EXPECT_EQ(w.scroll_bar_style, 0);
  // Optional settings start out empty rather than holding a default value, so unset can be told
  // apart from set.
  EXPECT_FALSE(o.start_url || o.start_html || o.request_headers || o.user_agent || o.webview_id ||
               o.proxy || o.background_color);
  EXPECT_FALSE(w.browser_arguments || w.extension_folder || w.environment || w.theme);
  EXPECT_TRUE(o.startup_scripts.empty());
  EXPECT_TRUE(o.protocols.empty());
  // The builder keeps the address of the context and not a copy, so the context must outlive the
  // builder's use of it.
  EXPECT_EQ(o.web_context, &context);
  EXPECT_FALSE(builder.pending_error);
  EXPECT_FALSE(o.on_message || o.on_file_drop || o.on_navigate || o.on_download_done ||
               o.on_popup || o.on_title || o.on_load);

  // The default download-start handler accepts and leaves the destination alone.
  ASSERT_TRUE(o.on_download_start);
  std::filesystem::path destination = "C:/Downloads/file.bin";
  EXPECT_TRUE(o.on_download_start("https://example.com/file.bin", destination));
  EXPECT_EQ(destination, std::filesystem::path("C:/Downloads/file.bin"));
}

// A duplicate name does not interrupt the call chain. The error is stored in pending_error, where
// the first one stays: the later clash on "asset" does not overwrite the one on "ipc".
TEST(WebViewBuilder, DuplicateProtocolKeepsFirstHandlerAndFirstError) {
  const WebContext context;
  WebViewBuilder builder = webview_builder_new(context);
  std::string served_by;
  // Makes a handler that writes its tag to served_by when run, so calling a stored handler reveals
  // which registration was kept.
  auto handler = [&served_by](std::string tag) {
    return
        [&served_by, tag](const std::string&, HttpRequest, ProtocolResponder) { served_by = tag; };
  };

  builder.add_protocol("ipc", handler("first ipc"))
      .add_protocol("ipc", handler("second ipc"))
      .add_protocol("asset", handler("first asset"))
      .add_protocol("asset", handler("second asset"));

  ASSERT_TRUE(builder.pending_error);
  const auto* duplicate = builder.pending_error->get_if<WebViewError::DuplicateCustomProtocol>();
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(duplicate->name, "ipc");

  ASSERT_EQ(builder.options.protocols.size(), 2u);
  // The handlers are called directly with an empty request and responder, because only the
  // identity of the handler matters here.
  builder.options.protocols.at("ipc")("id", HttpRequest{}, ProtocolResponder{});
  EXPECT_EQ(served_by, "first ipc");
  builder.options.protocols.at("asset")("id", HttpRequest{}, ProtocolResponder{});
  EXPECT_EQ(served_by, "first asset");
}

// Names that differ only in case count as two protocols, so neither call is a duplicate. Empty
// handlers are enough, as nothing invokes them.
TEST(WebViewBuilder, ProtocolNamesCompareByteForByte) {
  const WebContext context;
  WebViewBuilder builder = webview_builder_new(context);
  builder.add_protocol("ipc", {}).add_protocol("IPC", {});
  EXPECT_FALSE(builder.pending_error);
  EXPECT_EQ(builder.options.protocols.size(), 2u);
}

// Scripts accumulate in call order, while a second user agent or proxy replaces the first. The
// proxy is replaced as a whole: both kind and host come from the second call.
TEST(WebViewBuilder, StartupScriptsKeepCallOrderAndSettersReplace) {
  const WebContext context;
  WebViewBuilder builder = webview_builder_new(context);
  builder.add_startup_script({"first()", true})
      .add_startup_script({"second()", false})
      .set_user_agent("a")
      .set_user_agent("b")
      .set_proxy({ProxyKind::Http, "h1", "1"})
      .set_proxy({ProxyKind::Socks5, "h2", "2"});
  ASSERT_EQ(builder.options.startup_scripts.size(), 2u);
  EXPECT_EQ(builder.options.startup_scripts[0].script, "first()");
  EXPECT_EQ(builder.options.startup_scripts[1].script, "second()");
  EXPECT_EQ(builder.options.user_agent, "b");
  ASSERT_TRUE(builder.options.proxy);
  EXPECT_EQ(builder.options.proxy->kind, ProxyKind::Socks5);
  EXPECT_EQ(builder.options.proxy->host, "h2");
}

TEST(WebViewBuilder, ReplacingEnvironmentReleasesTheFirstAtOnce) {
  const WebContext context;
  WebViewBuilder builder = webview_builder_new(context);
  int released = 0;
  builder.set_environment(std::make_shared<NativeEnvironment>(&released));
  EXPECT_EQ(released, 0);
  builder.set_environment(std::make_shared<NativeEnvironment>(&released));
  // The count reaches 1 while the builder is still alive, which shows that the setter itself drops
  // the old environment instead of keeping it until the builder is destroyed.
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(builder.windows_options.environment);
}

}  // namespace
}  // namespace webview
