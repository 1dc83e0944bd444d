// The gate check of one call, and the whole road of one sync command from page-message text to
// the evaluated answer script.
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include "framework/core/app.h"
#include "framework/core/app_core.h"
#include "framework/runtime/headless/headless_runtime.h"
#include "framework/url/glob_pattern.h"
#include "framework/url/url.h"
#include "framework/url/url_pattern.h"

namespace hostkit {
namespace {

// A table of the application's size: 135 keys, local and remote entries, window "main".
ResolvedGrants application_sized_grants() {
  auto main = std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile("main"));
  // Both patterns are compiled once and shared by pointer among all the grants below.
  auto remote =
      std::make_shared<const url::UrlPattern>(*url::UrlPattern::compile("https://chat.kivo.ai/*"));
  ResolvedGrants grants;
  // Makes command_0 to command_133; with the key added after the loop that gives the 135.
  for (int i = 0; i < 134; ++i) {
    grants.allowed.emplace(
        "plugin:facility|command_" + std::to_string(i),
        std::vector<CommandGrant>{
            {LocalContext{}, {main}, {}, std::nullopt},
            {RemoteContext{remote, "https://chat.kivo.ai/*"}, {main}, {}, std::nullopt}});
  }
  // The key both benchmarks call. Its local grant stands first, so a call from the remote page has
  // to be matched by the second.
  grants.allowed.emplace(
      "check_server_reachable",
      std::vector<CommandGrant>{
          {LocalContext{}, {main}, {}, std::nullopt},
          {RemoteContext{remote, "https://chat.kivo.ai/*"}, {main}, {}, std::nullopt}});
  return grants;
}

// Table, address and caller are built before the loop, so the time is that of resolve_access
// alone.
void BM_GateRemoteCall(benchmark::State& state) {
  RuntimeAuthority authority({}, application_sized_grants());
  auto page = *url::Url::parse("https://chat.kivo.ai/app?chatId=42");
  // Takes the address of `page`, which therefore has to live as long as the loop runs.
  const CallerIdentity caller{"main", "main", false, &page};
  for (auto _ : state) {
    auto access = authority.resolve_access("check_server_reachable", caller, true);
    benchmark::DoNotOptimize(access);
  }
}
BENCHMARK(BM_GateRemoteCall);

// Runs the app's loop on a second thread and times handle_page_message there, while this thread
// waits and then shuts the loop down.
void BM_SyncCommandWholePath(benchmark::State& state) {
  AppBuilder builder;
  builder.invoke_handler([](Invoke& invoke) {
    if (invoke.command() != "check_server_reachable") return false;
    invoke.resolver().resolve(nullptr);
    return true;
  });
  GeneratedContext context;
  // No label is set, yet the grants and the calls below name the window "main", so the default
  // label has to match.
  WindowDefinition main;
  context.config.windows.push_back(main);
  context.authority = RuntimeAuthority({}, application_sized_grants());
  auto runtime = std::make_unique<headless::HeadlessRuntime>();
  // Taken before the move into build(), which leaves `runtime` null.
  auto* headless = runtime.get();
  auto app = builder.build(std::move(context), std::move(runtime));
  // Returns before the thread exists, so nothing needs joining.
  if (!app) return state.SkipWithError(app.error().c_str());
  std::thread loop([&] { app->run(); });
  headless->wait_until_started();
  headless->load_page("main", "https://chat.kivo.ai/app?chatId=42");
  auto core = app->handle().core_ptr();
  const std::string message = nlohmann::json{
      {"cmd", "check_server_reachable"},
      {"callback", 1},
      {"error", 2},
      {"payload", nlohmann::json::object()},
      {"invokeKey",
       core->invoke_key}}.dump();
  // Built once and reused by each pass, which keeps composing the message out of the time.
  webview::HttpRequest request;
  request.uri = "https://chat.kivo.ai/app?chatId=42";
  request.body.assign(message.begin(), message.end());
  // The loop's thread is the user-interface thread, where page messages arrive.
  std::promise<void> done;
  // The lambda borrows this function's locals, so the function must not go on to leave before
  // `done` is set.
  headless->post_to_ui([&] {
    for (auto _ : state)
      core->handle_page_message("main", request);
    done.set_value();
  });
  // Order matters: passes finished, then exit requested, then the thread joined, since destroying
  // a joinable std::thread ends the process.
  done.get_future().wait();
  headless->request_exit(0);
  loop.join();
}
BENCHMARK(BM_SyncCommandWholePath);

}  // namespace
}  // namespace hostkit

BENCHMARK_MAIN();
