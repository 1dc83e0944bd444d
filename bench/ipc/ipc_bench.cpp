// Round trip of a sync command from a page in a real web view on the GTK runtime, through
// the real core and gate: median and p99 over 1,000 calls. The page sends each call as soon
// as the previous answer arrived, so the time between two arrivals at the handler is one
// round trip (page timers are too coarse to time a call from the page). The policy refuses
// the HTTP form, as on the start page, so calls travel as page messages.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/app_handle.h"
#include "framework/core/assets/memory_asset_provider.h"
#include "framework/js/page_api_scripts.h"
#include "framework/runtime/gtk/gtk_runtime.h"
#include "framework/url/glob_pattern.h"
#include "tests/support/gtk_test_environment.h"

namespace {

using namespace hostkit;

constexpr const char* PAGE_SCRIPT = R"JS(
(async function () {
  const invoke = window.__HOSTKIT__.core.invoke;
  for (let i = 0; i < 50; ++i) await invoke('ping', { measured: false });  // warm-up
  for (let i = 0; i <= 1000; ++i) await invoke('ping', { measured: true });
  await invoke('done');
})();
)JS";

ResolvedGrants grants() {
  auto main = std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile("main"));
  ResolvedGrants out;
  for (const char* key : {"ping", "done"}) {
    out.allowed.emplace(key, std::vector<CommandGrant>{{LocalContext{}, {main}, {}, std::nullopt}});
  }
  return out;
}

GeneratedContext context(const std::string& policy) {
  GeneratedContext context;
  context.config.product_name = "bench";
  context.config.version = "0.1.0";
  context.config.identifier = "ai.kivo.chat";
  WindowDefinition main;
  main.label = "main";
  main.url = AppPath{"index.html"};
  context.config.windows.push_back(main);
  context.config.security.csp = policy;
  auto assets = std::make_shared<MemoryAssetProvider>();
  assets->add_asset("/index.html",
                    "<!doctype html><html><body><script src=\"page.js\"></script></body></html>");
  assets->add_asset("/page.js", PAGE_SCRIPT);
  context.assets = assets;
  context.page_scripts = js::page_api_scripts();
  context.authority = RuntimeAuthority({}, grants());
  return context;
}

std::optional<std::vector<double>> measure(const std::string& policy) {
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  arrivals.reserve(1001);
  bool done = false;
  AppBuilder builder;
  builder.invoke_handler([&](Invoke& invoke) {
    if (invoke.command() == "ping") {
      if (invoke.arg<bool>("measured").value_or(false)) {
        arrivals.push_back(std::chrono::steady_clock::now());
      }
      invoke.resolver().resolve(nullptr);
      return true;
    }
    if (invoke.command() == "done") {
      done = true;
      invoke.resolver().resolve(nullptr);
      invoke.app().exit(0);
      return true;
    }
    return false;
  });
  auto runtime = std::make_unique<gtk::GtkRuntime>();
  gtk::GtkRuntime* raw = runtime.get();
  auto app = builder.build(context(policy), std::move(runtime));
  if (!app) return std::nullopt;
  const guint dog = g_timeout_add_seconds(
      120,
      [](gpointer data) -> gboolean {
        static_cast<gtk::GtkRuntime*>(data)->request_exit(99);
        return G_SOURCE_REMOVE;
      },
      raw);
  app->run();
  g_source_remove(dog);
  if (!done || arrivals.size() != 1001) return std::nullopt;
  std::vector<double> times;
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    times.push_back(
        std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
  }
  return times;
}

void report(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const double median = (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  const double p99 = times[static_cast<std::size_t>(times.size() * 0.99) - 1];
  std::printf("%s: median %.3f ms, p99 %.3f ms over %zu calls\n", name, median, p99, times.size());
}

}  // namespace

int main(int argc, char** argv) {
  kivo::testing::init_gtk_for_tests(&argc, &argv);
  auto times = measure("default-src 'self'; script-src 'self'");
  if (!times) {
    std::fprintf(stderr, "the page did not finish its calls\n");
    return 1;
  }
  report("sync command round trip from a page (page messages)", *times);
  return 0;
}
