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

void connectivity_watch_loop(const ConnectivityContext& context) {
  for (;;) {
    const ProbeResult result = server_probe(read_server_url(context.state));
    set_connectivity(context, result.reachable, result.error);
    context.runtime.sleep(result.reachable ? WAIT_AFTER_REACHABLE : WAIT_AFTER_UNREACHABLE);
  }
}

void await_first_probe(const ConnectivityContext& context) {
  hostkit::Clock& clock = context.runtime.clock();
  const auto deadline = clock.now_ms() + FIRST_PROBE_GRACE.count();
  for (;;) {
    // A probe that completed counts even when it is seen only after the grace.
    const std::optional<bool> known = *context.state.last_reachable.read();
    if (known) {
      context.runtime.sleep(*known ? WAIT_AFTER_REACHABLE : WAIT_AFTER_UNREACHABLE);
      return;
    }
    if (clock.now_ms() >= deadline) return;
    context.runtime.sleep(FIRST_PROBE_POLL);
  }
}

void connectivity_watch_loop(const hostkit::AppHandle& app) {
  connectivity_watch_loop(connectivity_context(app));
}

}  // namespace kivo
