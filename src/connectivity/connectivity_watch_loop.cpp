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

void connectivity_watch_loop(const ConnectivityContext& context) {
  for (;;) {
    const ProbeResult result = server_probe(read_server_url(context.state));
    set_connectivity(context, result.reachable, result.error);
    context.runtime.sleep(result.reachable ? WAIT_AFTER_REACHABLE : WAIT_AFTER_UNREACHABLE);
  }
}

void connectivity_watch_loop(const hostkit::AppHandle& app) {
  connectivity_watch_loop(connectivity_context(app));
}

}  // namespace kivo
