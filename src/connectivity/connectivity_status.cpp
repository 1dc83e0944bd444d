/*
 * Turns a connectivity status into the event's JSON payload and a signed clock reading into its
 * unsigned time.
 */
#include "src/connectivity/connectivity_status.h"

namespace kivo {

nlohmann::ordered_json to_json(const ConnectivityStatus& status) {
  nlohmann::ordered_json json;
  json["reachable"] = status.reachable;
  json["checked_at_ms"] = status.checked_at_ms;
  json["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
  return json;
}

std::uint64_t checked_at_ms_from(std::int64_t clock_ms) {
  // Without the test, -1 would wrap to 18446744073709551615.
  return clock_ms < 0 ? 0 : static_cast<std::uint64_t>(clock_ms);
}

}  // namespace kivo
