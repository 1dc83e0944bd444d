#include "src/connectivity/connectivity_monitor.h"

#include "src/connectivity/connectivity_watch_loop.h"

namespace kivo {

void start_connectivity_monitor(const hostkit::AppHandle& app) {
  app.async_runtime().spawn(connectivity_watch_loop(app));
}

}  // namespace kivo
