#pragma once

#include <expected>
#include <string>

#include "framework/core/app_handle.h"
#include "src/connectivity/connectivity_context.h"
#include "src/state/config_state.h"

namespace kivo {

// The command `check_server_reachable` (async): probes the configured server now, records the
// result (which may emit the connectivity event) and answers nothing when the server is
// reachable, else the probe's error text. Blocks for the probe; run it on a worker.
std::expected<void, std::string> check_server_reachable(const ConnectivityContext& context);

std::expected<void, std::string> check_server_reachable(const hostkit::AppHandle& app,
                                                        ConfigState& state);

}  // namespace kivo
