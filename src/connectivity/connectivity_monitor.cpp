#include "src/connectivity/connectivity_monitor.h"

#include "src/connectivity/connectivity_watch_loop.h"
#include "src/platform/http_client.h"
#include "src/state/config_state.h"

namespace kivo {

void start_connectivity_monitor(const hostkit::AppHandle& app) {
  // The start page's first check comes within a second; its request should not wait for the
  // network modules to load.
  prepare_http_clients(app.state<ConfigState>().config.read()->server_url);
  app.async_runtime().spawn([](hostkit::AppHandle handle) -> hostkit::Task<void> {
    // The handle keeps the application, and so the context's parts, alive while it runs.
    ConnectivityContext context = connectivity_context(handle);
    // A named copy: GCC 12 may destroy a temporary of a co_await expression twice.
    ConnectivityContext first = context;
    co_await await_first_probe(std::move(first));
    co_await connectivity_watch_loop(std::move(context));
  }(app));
}

}  // namespace kivo
