#include "src/connectivity/set_connectivity.h"

#include <utility>

#include "src/connectivity/connectivity_status.h"

namespace kivo {

void set_connectivity(const ConnectivityContext& context, bool reachable,
                      std::optional<std::string> error) {
  // Compared, stored and announced in one step, so that two probes finishing together emit at
  // most one event for one change, in the order of the stored values.
  auto last_reachable = context.state.last_reachable.write();
  const bool changed = *last_reachable != reachable;
  *last_reachable = reachable;
  if (!changed) return;

  const ConnectivityStatus status{
      .reachable = reachable,
      .checked_at_ms = checked_at_ms_from(context.runtime.clock().now_ms()),
      .error = std::move(error),
  };
  try {
    (void)context.emit(CONNECTIVITY_CHANGED_EVENT, to_json(status));
  } catch (...) {
    // An emission that throws is a failed emission too; it must not mark the lock.
  }
}

void set_connectivity(const hostkit::AppHandle& app, bool reachable,
                      std::optional<std::string> error) {
  set_connectivity(connectivity_context(app), reachable, std::move(error));
}

}  // namespace kivo
