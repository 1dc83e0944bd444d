#include "src/connectivity/check_server_reachable.h"

#include <utility>

#include "src/connectivity/server_probe.h"
#include "src/connectivity/set_connectivity.h"

namespace kivo {

std::expected<void, std::string> check_server_reachable(const ConnectivityContext& context) {
  const std::string server_url = context.state.config.read()->server_url;
  ProbeResult result = server_probe(server_url);
  set_connectivity(context, result.reachable, result.error);
  if (result.reachable) return {};
  return std::unexpected(std::move(result.error).value_or(std::string()));
}

std::expected<void, std::string> check_server_reachable(const hostkit::AppHandle& app,
                                                        ConfigState& state) {
  ConnectivityContext context = connectivity_context(app);
  return check_server_reachable(ConnectivityContext{state, context.runtime, context.emit});
}

}  // namespace kivo
