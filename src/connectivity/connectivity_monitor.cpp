#include "src/connectivity/connectivity_monitor.h"

#include "src/connectivity/connectivity_watch_loop.h"

namespace kivo {

void start_connectivity_monitor(const hostkit::AppHandle& app) {
  app.async_runtime().spawn([app] {
    const ConnectivityContext context = connectivity_context(app);
    await_first_probe(context);
    connectivity_watch_loop(context);
  });
}

}  // namespace kivo
