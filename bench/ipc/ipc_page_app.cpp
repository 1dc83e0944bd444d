// Our side of the round-trip comparison: a window on the GTK runtime whose page calls a sync
// command through the real core, gate and page API, 50 uncounted and then COUNT counted times
// with a SIZE-byte text argument, each call as soon as the previous answer arrived. The content
// policy refuses the HTTP form, as on the start page, so calls travel as page messages. The
// time between two arrivals at the handler is one round trip (page timers are too coarse to
// time a call from the page); they go out as the event "samples" in microseconds.
//
//   ipc_page_app SIZE COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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

std::string page_script(long size, long count) {
  return "const SIZE = " + std::to_string(size) + ", COUNT = " + std::to_string(count) +
         ", WARM = " + std::to_string(WARM_UP_CALLS) + ";\n" + R"JS(
(async function () {
  const invoke = window.__HOSTKIT__.core.invoke;
  const text = 'x'.repeat(SIZE);
  for (let i = 0; i < WARM; ++i) await invoke('ping', { measured: false, text: text });
  await invoke('mark');
  for (let i = 0; i <= COUNT; ++i) await invoke('ping', { measured: true, text: text });
  await invoke('done');
})();
)JS";
}

ResolvedGrants grants() {
  auto main = std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile("main"));
  ResolvedGrants out;
  for (const char* key : {"ping", "mark", "done"}) {
    out.allowed.emplace(key, std::vector<CommandGrant>{{LocalContext{}, {main}, {}, std::nullopt}});
  }
  return out;
}

GeneratedContext context(long size, long count) {
  GeneratedContext context;
  context.config.product_name = "bench";
  context.config.version = "0.1.0";
  context.config.identifier = "ai.kivo.chat";
  WindowDefinition main;
  main.label = "main";
  main.url = AppPath{"index.html"};
  context.config.windows.push_back(main);
  context.config.security.csp = POLICY;
  auto assets = std::make_shared<MemoryAssetProvider>();
  assets->add_asset("/index.html",
                    "<!doctype html><html><body><script src=\"page.js\"></script></body></html>");
  assets->add_asset("/page.js", page_script(size, count));
  context.assets = assets;
  context.page_scripts = js::page_api_scripts();
  context.authority = RuntimeAuthority({}, grants());
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  bench::claim_event_channel();
  if (argc != 3) {
    std::fprintf(stderr, "usage: ipc_page_app SIZE COUNT\n");
    return 2;
  }
  const long size = std::atol(argv[1]);
  const long count = std::atol(argv[2]);
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  arrivals.reserve(static_cast<std::size_t>(count) + 1);
  AppBuilder builder;
  builder.invoke_handler([&](Invoke& invoke) {
    if (invoke.command() == "ping") {
      if (invoke.arg<bool>("measured").value_or(false)) {
        arrivals.push_back(std::chrono::steady_clock::now());
      }
      invoke.resolver().resolve(nullptr);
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
  auto app = builder.build(context(size, count), std::make_unique<gtk::GtkRuntime>());
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  return app->run();
}
