/*
 * Runs one probe of the configured server on demand and turns the result into the command's
 * answer. The overload taking the application handle combines the caller's state with the
 * application's run time and emitter, then awaits the other.
 */
#include "src/connectivity/check_server_reachable.h"

#include <utility>

#include "src/connectivity/server_probe.h"
#include "src/connectivity/set_connectivity.h"

namespace kivo {

hostkit::Task<std::expected<void, std::string>> check_server_reachable(
    ConnectivityContext context) {
  // The address is copied out so that no configuration lock is held across the co_await.
  std::string server_url = context.state.config.read()->server_url;
  ProbeResult result = co_await server_probe(context.runtime, std::move(server_url));
  set_connectivity(context, result.reachable, result.error);
  if (result.reachable) co_return std::expected<void, std::string>{};
  // The error can be moved out here because set_connectivity was given its own copy.
  co_return std::unexpected(std::move(result.error).value_or(std::string()));
}

hostkit::Task<std::expected<void, std::string>> check_server_reachable(hostkit::AppHandle app,
                                                                       ConfigState& state) {
  const ConnectivityContext app_context = connectivity_context(app);
  // A named local: GCC 12 may destroy a braced temporary of a co_await expression twice.
  ConnectivityContext context{state, app_context.runtime, app_context.emit};
  co_return co_await check_server_reachable(std::move(context));
}

}  // namespace kivo
