#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kivo {

inline constexpr std::string_view CONNECTIVITY_CHANGED_EVENT = "kivo://connectivity-changed";

// The payload of the connectivity event.
struct ConnectivityStatus {
  bool reachable = false;
  std::uint64_t checked_at_ms = 0;  // milliseconds since the Unix epoch
  std::optional<std::string> error;
};

// Keys in the order `reachable`, `checked_at_ms`, `error` (null when absent).
nlohmann::ordered_json to_json(const ConnectivityStatus& status);

// A clock reading as the payload carries it: before the epoch counts as the epoch.
std::uint64_t checked_at_ms_from(std::int64_t clock_ms);

}  // namespace kivo
