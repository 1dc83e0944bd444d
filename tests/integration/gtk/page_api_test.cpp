// The page API scripts in a real web view on the GTK runtime, served by the real core: calls,
// refusals of the gate, events and the fallback from HTTP to page messages.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "framework/core/app.h"
#include "framework/core/app_handle.h"
#include "framework/core/assets/memory_asset_provider.h"
#include "framework/js/page_api_scripts.h"
#include "framework/runtime/gtk/gtk_runtime.h"
#include "page_fixture.h"

namespace hostkit::gtk {
namespace {

// The page reports what it saw through the "report" command; the test reads the reports.
constexpr const char* PAGE_SCRIPT = R"JS(
(async function () {
  const api = window.__HOSTKIT__;
  const invoke = api.core.invoke;
  const report = (name, value) => invoke('report', { name: name, value: value });
  await report('parts', ['dialog', 'os', 'shell', 'windowState']
    .filter((part) => api[part] !== undefined).join(','));
  // Line and paragraph separators, quotes and nesting: the answer script carries them as they are.
  await report('echo', await invoke('echo',
    { value: { n: 7, text: 'é"\n\u2028\u2029</script>', list: [1.5, null, [true], ''] } }));
  // Bytes as the whole payload: the page API hands them over as numbers 0..255.
  await report('bytes', await invoke('body', new Uint8Array([1, 2, 255]).subarray(1)));
  try {
    await invoke('secret');
    await report('secret', 'answered');
  } catch (error) {
    await report('secret', String(error));
  }
  try {
    await api.os.platform();
    await report('os', 'answered');
  } catch (error) {
    await report('os', String(error));
  }
  const channel = new api.core.Channel((message) => report('channel', message));
  await invoke('stream', { onEvent: channel });
  const stop = await api.event.listen('ping', (event) => {
    report('ping', event.payload).then(stop);
  });
  await report('listening', true);
})().catch((error) => window.__HOSTKIT__.core.invoke('report',
  { name: 'failure', value: String(error) }));
)JS";

// The key list decides what the page may do: "secret" and "plugin:os|platform" are left out on
// purpose, so those two calls must be refused. Unlisten is granted next to listen because the page
// stops its listener after the first ping.
GeneratedContext page_context() {
  return testing::page_context(PAGE_SCRIPT, {"echo", "body", "report", "stream",
                                             "plugin:event|listen", "plugin:event|unlisten"});
}

TEST(PageApi, CallsRefusalsChannelsAndEventsReachThePageThroughTheRealCore) {
  // The handler captures these locals by reference, so they are declared before the application
  // and outlive it.
  std::map<std::string, nlohmann::json> reports;
  GtkRuntime* runtime = nullptr;
  AppBuilder builder;
  builder.invoke_handler([&](Invoke& invoke) {
    if (invoke.command() == "echo") {
      auto value = invoke.arg<nlohmann::json>("value");
      // The comma expression rejects the call and still returns true: a command with a bad
      // argument counts as handled, not as declined.
      if (!value) return invoke.resolver().reject(value.error()), true;
      invoke.resolver().resolve(*value);
      return true;
    }
    if (invoke.command() == "body") {
      // The body is a variant, and only its JSON form is echoed. The page sends the view [2, 255],
      // cut from [1, 2, 255]; a body in another form would answer "bytes" and fail the comparison
      // below.
      const auto* body = std::get_if<nlohmann::json>(&invoke.body());
      invoke.resolver().resolve(body != nullptr ? *body : nlohmann::json("bytes"));
      return true;
    }
    if (invoke.command() == "stream") {
      auto channel = invoke.channel_arg("onEvent");
      if (!channel) return invoke.resolver().reject(channel.error()), true;
      (void)channel->send({{"step", 1}});
      invoke.resolver().resolve(nullptr);
      return true;
    }
    if (invoke.command() == "report") {
      auto name = invoke.arg<std::string>("name");
      auto value = invoke.arg<nlohmann::json>("value");
      // For a report the page awaits, this rejection lands in the script's outer catch, which
      // sends "failure".
      if (!name || !value) return invoke.resolver().reject("bad report"), true;
      reports[*name] = *value;
      invoke.resolver().resolve(nullptr);
      // The event is sent only once the page has said that its listener is registered; sent
      // earlier, it could pass unheard and the page would wait until the watchdog ends the loop.
      if (*name == "listening") (void)invoke.app().emit("ping", {{"n", 5}});
      // Closing the only window ends the loop. A failure closes it too, so a broken script ends
      // the test at once instead of after a minute.
      if (*name == "ping" || *name == "failure") (void)invoke.calling_window().close();
      return true;
    }
    return false;
  });
  auto owned = std::make_unique<GtkRuntime>();
  // The raw pointer is taken before the move below, which leaves `owned` empty; it is valid only
  // while the application holds the runtime.
  runtime = owned.get();
  auto app = builder.build(page_context(), std::move(owned));
  ASSERT_TRUE(app) << app.error();
  const int code = testing::run_with_watchdog(*app, runtime);

  // Zero means that the page closed its window; the watchdog would give 99.
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(reports.contains("failure")) << reports["failure"];
  EXPECT_EQ(reports["parts"], "dialog,os,shell,windowState");
  EXPECT_EQ(reports["echo"],
            (nlohmann::json{{"n", 7},
                            {"text", "é\"\n\u2028\u2029</script>"},
                            {"list", nlohmann::json::array({1.5, nullptr, {true}, ""})}}));
  EXPECT_EQ(reports["bytes"], nlohmann::json::array({2, 255}));
  // The page reports String(error), so the comparison without an "Error: " prefix also shows that
  // the call was rejected with a plain string.
  EXPECT_EQ(reports["secret"], "Command secret not allowed by ACL");
  // The os part is present in the page, as "parts" shows, yet its command is refused: having the
  // script does not grant the command.
  EXPECT_EQ(reports["os"], "Command plugin:os|platform not allowed by ACL");
  // The extra parentheses keep the macro from splitting its arguments at commas inside the braces.
  EXPECT_EQ(reports["channel"], (nlohmann::json{{"step", 1}}));
  EXPECT_EQ(reports["ping"], (nlohmann::json{{"n", 5}}));
}

// "'sha256-<base64>'" of a script text, as a content policy names it.
std::string script_hash_source(std::string_view script) {
  // Hashes the exact bytes of the script and encodes the raw digest, not its hex form: 32 bytes
  // give 44 base64 characters.
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                    static_cast<gssize>(script.size()));
  std::array<guint8, 32> digest{};
  // The length goes in as the capacity of the buffer and comes back as the number of bytes
  // written.
  gsize length = digest.size();
  g_checksum_get_digest(checksum, digest.data(), &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest.data(), length);
  std::string source = std::string("'sha256-") + base64 + "'";
  // The encoded text is allocated by GLib and was copied into `source`, so it is released here.
  g_free(base64);
  return source;
}

TEST(PageApi, InlineScriptRunsOnlyWhenItsHashMatchesThePolicy) {
  const std::string script = "window.__HOSTKIT__.core.invoke('report', { name: 'original' });";
  std::string altered = script;
  // Offset 7 is the last letter, giving "originaL". The length stays the same, and the altered
  // script, if it ran, would report a name of its own.
  altered[altered.find("original") + 7] = 'L';  // one character differs
  const auto page = [](const std::string& inline_script) {
    // Nothing may be added between the script tags, not even a newline, since the hash covers all
    // the text between them.
    return "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>" +
           inline_script + "</script></body></html>";
  };
  // Taken for its window, grants and policy; the assets are replaced below. The policy's
  // script-src 'self' alone does not let an inline script run.
  GeneratedContext context = page_context();
  auto assets = std::make_shared<MemoryAssetProvider>();
  assets->add_asset("/index.html", page(script));
  assets->add_asset("/copy.html", page(altered));
  // The copy keeps the policy of the original page.
  assets->add_page_hash("/index.html", ContentPolicyHashKind::Script, script_hash_source(script));
  assets->add_page_hash("/copy.html", ContentPolicyHashKind::Script, script_hash_source(script));
  context.assets = assets;

  std::vector<std::string> reports;
  // Shows that the copy was really loaded; without it, a navigation that never happened would look
  // like a blocked script.
  bool copy_loaded = false;
  GtkRuntime* runtime = nullptr;
  AppBuilder builder;
  builder.invoke_handler([&](Invoke& invoke) {
    if (invoke.command() != "report") return false;
    auto name = invoke.arg<std::string>("name");
    // A list instead of a map, so that a second report of the same name would show as well.
    if (name) reports.push_back(*name);
    invoke.resolver().resolve(nullptr);
    if (name && *name == "original") {
      (void)invoke.calling_window().navigate("hostkit://localhost/copy.html");
    }
    return true;
  });
  builder.on_page_load([&](const Window&, const PageLoadEvent& event) {
    // The first page also raises load events, and each load has other phases; only the finished
    // copy starts the countdown.
    if (event.phase != webview::LoadPhase::Finished || !event.url.ends_with("/copy.html")) return;
    copy_loaded = true;
    // Give a script that would run time to report, then end.
    g_timeout_add(
        1000,
        [](gpointer data) -> gboolean {
          // The callback must be a plain function pointer and so cannot capture; the runtime comes
          // in through the data argument.
          static_cast<GtkRuntime*>(data)->request_exit(0);
          return G_SOURCE_REMOVE;
        },
        runtime);
  });
  auto owned = std::make_unique<GtkRuntime>();
  // The load handler holds `runtime` by reference, so it sees this value although it was
  // registered while the pointer was still null.
  runtime = owned.get();
  auto app = builder.build(std::move(context), std::move(owned));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(testing::run_with_watchdog(*app, runtime), 0);
  EXPECT_TRUE(copy_loaded);
  EXPECT_EQ(reports, std::vector<std::string>{"original"});
}

TEST(PageApiScripts, CoreComesFirstAndEveryPartNeedsIt) {
  const auto& scripts = js::page_api_scripts();
  // Fatal on a mismatch, because the lines below index into the list.
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_EQ(scripts[0], js::core_script());
  EXPECT_NE(scripts[0].find("{{HOSTKIT_INVOKE_KEY}}"), std::string_view::npos);
  EXPECT_NE(scripts[0].find("{{HOSTKIT_IPC_BASE}}"), std::string_view::npos);
  // Starts at 1, as the guard is required of the parts that build on the core, not of the core
  // itself.
  for (std::size_t i = 1; i < scripts.size(); ++i) {
    EXPECT_NE(scripts[i].find("if (!api || !api.core)"), std::string_view::npos) << i;
  }
}

}  // namespace
}  // namespace hostkit::gtk
