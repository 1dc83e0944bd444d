// Our side of the round-trip comparison: a window on the GTK runtime whose page calls a sync
// command through the real core, gate and page API, 50 uncounted and then COUNT counted times
// with a SIZE-byte text argument, each call as soon as the previous answer arrived. The content
// policy refuses the HTTP form, as on the start page, so calls travel as page messages. The
// time between two arrivals at the handler is one round trip (page timers are too coarse to
// time a call from the page); they go out as the event "samples" in microseconds.
//
// Each `--off` switches one of our additions off, to find which one a call's time goes to:
//   scripts  only the core page API script is added, not the other parts' scripts
//   policy   the page has no content policy; its fetch refuses the HTTP form instead, so calls
//            still travel as page messages
//   bridge   page messages go straight to a handler in the page's own script world instead of
//            through the isolated world's listener
//   answer   a call is answered by a script of the page's own (as the bare engine answers), not
//            through the page API's callbacks and promises
//
//   ipc_page_app SIZE COUNT [--off scripts|policy|bridge|answer]...
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/compare/child_program.h"
#include "framework/core/app.h"
#include "framework/core/app_handle.h"
#include "framework/core/assets/memory_asset_provider.h"
#include "framework/js/page_api_scripts.h"
#include "framework/runtime/gtk/gtk_runtime.h"
#include "framework/url/glob_pattern.h"

namespace {

using namespace hostkit;

constexpr int WARM_UP_CALLS = 50;
constexpr const char* POLICY = "default-src 'self'; script-src 'self'";
constexpr std::string_view SWITCHES[] = {"scripts", "policy", "bridge", "answer"};

using Switches = std::set<std::string, std::less<>>;

// The page's ways to send one call and wait for its answer, by switch.
constexpr const char* PAGE_CALL = R"JS(
const invoke = window.__HOSTKIT__.core.invoke;
const call = (args) => invoke('ping', args);
)JS";
constexpr const char* OWN_ANSWER_CALL = R"JS(
let settle = null;
window.__bench_answer = () => { const done = settle; settle = null; done(); };
const call = (args) => new Promise((resolve) => {
  settle = resolve;
  window.__HOSTKIT__.core.invoke('ping', args);
});
)JS";
// The HTTP form fails as under the policy; the first call then moves to page messages.
constexpr const char* REFUSING_FETCH = R"JS(
window.fetch = () => Promise.reject(new TypeError('refused'));
)JS";
// The page half of the bridge hands its event to this instead of dispatching it: the message
// goes to the handler of the page's own world, and the event counts as taken.
constexpr const char* DIRECT_HANDLER = R"JS(
const dispatch = EventTarget.prototype.dispatchEvent;
window.dispatchEvent = function (event) {
  if (event.type !== '__hostkit_ipc__') return dispatch.call(this, event);
  window.webkit.messageHandlers.ipc.postMessage(event.detail);
  event.preventDefault();
  return false;
};
)JS";

std::string page_script(long size, long count, const Switches& off) {
  std::string script = "const SIZE = " + std::to_string(size) +
                       ", COUNT = " + std::to_string(count) +
                       ", WARM = " + std::to_string(WARM_UP_CALLS) + ";\n";
  if (off.contains("policy")) script += REFUSING_FETCH;
  if (off.contains("bridge")) script += DIRECT_HANDLER;
  script += off.contains("answer") ? OWN_ANSWER_CALL : PAGE_CALL;
  script += R"JS(
(async function () {
  const text = 'x'.repeat(SIZE);
  for (let i = 0; i < WARM; ++i) await call({ measured: false, text: text });
  await window.__HOSTKIT__.core.invoke('mark');
  for (let i = 0; i <= COUNT; ++i) await call({ measured: true, text: text });
  await window.__HOSTKIT__.core.invoke('done');
})();
)JS";
  return script;
}

ResolvedGrants grants() {
  auto main = std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile("main"));
  ResolvedGrants out;
  for (const char* key : {"ping", "mark", "done"}) {
    out.allowed.emplace(key, std::vector<CommandGrant>{{LocalContext{}, {main}, {}, std::nullopt}});
  }
  return out;
}

GeneratedContext context(long size, long count, const Switches& off) {
  GeneratedContext context;
  context.config.product_name = "bench";
  context.config.version = "0.1.0";
  context.config.identifier = "ai.kivo.chat";
  WindowDefinition main;
  main.label = "main";
  main.url = AppPath{"index.html"};
  context.config.windows.push_back(main);
  if (!off.contains("policy")) context.config.security.csp = POLICY;
  auto assets = std::make_shared<MemoryAssetProvider>();
  assets->add_asset("/index.html",
                    "<!doctype html><html><body><script src=\"page.js\"></script></body></html>");
  assets->add_asset("/page.js", page_script(size, count, off));
  context.assets = assets;
  if (off.contains("scripts")) {
    context.page_scripts = {js::core_script()};
  } else {
    context.page_scripts = js::page_api_scripts();
  }
  context.authority = RuntimeAuthority({}, grants());
  return context;
}

// The message handler in the page's own world, beside the bridge's: the web view's signal for
// "ipc" serves both.
void add_page_world_handler() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    std::vector<GtkWidget*> pending{GTK_WIDGET(item->data)};
    while (!pending.empty()) {
      GtkWidget* widget = pending.back();
      pending.pop_back();
      if (WEBKIT_IS_WEB_VIEW(widget)) {
        webkit_user_content_manager_register_script_message_handler(
            webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget)), "ipc");
      } else if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr; child = child->next)
          pending.push_back(GTK_WIDGET(child->data));
        g_list_free(children);
      }
    }
  }
  g_list_free(windows);
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: ipc_page_app SIZE COUNT [--off scripts|policy|bridge|answer]...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  bench::claim_event_channel();
  if (argc < 3) usage();
  const long size = std::atol(argv[1]);
  const long count = std::atol(argv[2]);
  Switches off;
  for (int i = 3; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--off" || i + 1 >= argc) usage();
    const std::string_view what = argv[++i];
    if (std::find(std::begin(SWITCHES), std::end(SWITCHES), what) == std::end(SWITCHES)) usage();
    off.emplace(what);
  }
  const bool own_answer = off.contains("answer");
  long own_answers = 0;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  arrivals.reserve(static_cast<std::size_t>(count) + 1);
  AppBuilder builder;
  builder.invoke_handler([&](Invoke& invoke) {
    if (invoke.command() == "ping") {
      if (invoke.arg<bool>("measured").value_or(false)) {
        arrivals.push_back(std::chrono::steady_clock::now());
      }
      if (own_answer) {
        // Left unanswered: the page waits for its own answer script only.
        // In the bare engine's words, a new script text each time as there.
        (void)invoke.calling_window().eval(
            "window.__bench_answer({\"id\":" + std::to_string(++own_answers) + ",\"ok\":true})");
      } else {
        invoke.resolver().resolve(nullptr);
      }
      return true;
    }
    if (invoke.command() == "mark") {
      bench::mark_calls_start();
      invoke.resolver().resolve(nullptr);
      return true;
    }
    if (invoke.command() == "done") {
      bench::write_call_samples(arrivals);
      invoke.resolver().resolve(nullptr);
      invoke.app().exit(0);
      return true;
    }
    return false;
  });
  if (off.contains("bridge")) {
    builder.setup([](const AppHandle&) -> std::expected<void, std::string> {
      add_page_world_handler();
      return {};
    });
  }
  auto app = builder.build(context(size, count, off), std::make_unique<gtk::GtkRuntime>());
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  return app->run();
}
