#pragma once

#include <optional>
#include <string>

#include "framework/core/app_handle.h"
#include "src/connectivity/connectivity_context.h"

namespace kivo {

// Records a probe's result as the last known reachability and, when that is new or changed,
// emits "kivo://connectivity-changed" with a `ConnectivityStatus`. A different error text
// with the same reachability is no change. A failed emission is ignored and not repeated.
void set_connectivity(const ConnectivityContext& context, bool reachable,
                      std::optional<std::string> error);

void set_connectivity(const hostkit::AppHandle& app, bool reachable,
                      std::optional<std::string> error);

}  // namespace kivo
