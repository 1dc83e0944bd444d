#include "src/connectivity/connectivity_watch_loop.h"

#include <optional>
#include <string>

#include "src/connectivity/server_probe.h"
#include "src/connectivity/set_connectivity.h"

namespace kivo {
namespace {

std::string read_server_url(ConfigState& state) {
  return state.config.read()->server_url;
}

}  // namespace

hostkit::Task<void> connectivity_watch_loop(ConnectivityContext context) {
  for (;;) {
    // A named local: GCC 12 may destroy a temporary of a co_await expression twice.
    std::string server_url = read_server_url(context.state);
    const ProbeResult result = co_await server_probe(context.runtime, std::move(server_url));
    set_connectivity(context, result.reachable, result.error);
    co_await context.runtime.sleep(result.reachable ? WAIT_AFTER_REACHABLE
                                                    : WAIT_AFTER_UNREACHABLE);
  }
}

hostkit::Task<void> await_first_probe(ConnectivityContext context) {
  hostkit::Clock& clock = context.runtime.clock();
  const auto deadline = clock.now_ms() + FIRST_PROBE_GRACE.count();
  for (;;) {
    // A probe that completed counts even when it is seen only after the grace.
    const std::optional<bool> known = *context.state.last_reachable.read();
    if (known) {
      co_await context.runtime.sleep(*known ? WAIT_AFTER_REACHABLE : WAIT_AFTER_UNREACHABLE);
      co_return;
    }
    if (clock.now_ms() >= deadline) co_return;
    co_await context.runtime.sleep(FIRST_PROBE_POLL);
  }
}

hostkit::Task<void> connectivity_watch_loop(hostkit::AppHandle app) {
  // The handle keeps the application, and so the context's parts, alive while the loop runs.
  ConnectivityContext context = connectivity_context(app);
  co_await connectivity_watch_loop(std::move(context));
}

}  // namespace kivo
