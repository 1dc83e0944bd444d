#include "src/connectivity/connectivity_watch_loop.h"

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

hostkit::Task<void> connectivity_watch_loop(hostkit::AppHandle app) {
  // The handle keeps the application, and so the context's parts, alive while the loop runs.
  ConnectivityContext context = connectivity_context(app);
  co_await connectivity_watch_loop(std::move(context));
}

}  // namespace kivo
