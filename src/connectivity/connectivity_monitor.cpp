#include "src/connectivity/connectivity_monitor.h"

#include "src/connectivity/connectivity_watch_loop.h"

namespace kivo {

void start_connectivity_monitor(const hostkit::AppHandle& app) {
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
