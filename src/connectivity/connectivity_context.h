#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/core/app_handle.h"
#include "framework/core/async_runtime.h"
#include "src/state/config_state.h"

namespace kivo {

// Sends an event to every listener of the application; the payload keeps its key order.
using EventEmitter = std::function<std::expected<void, std::string>(std::string_view,
                                                                    const nlohmann::ordered_json&)>;

// What the connectivity operations use of the application: its `ConfigState`, the run time
// (clock and sleeps) and the event emitter. The application handle supplies all three in the
// program; tests assemble their own around a manual clock.
struct ConnectivityContext {
  ConfigState& state;
  hostkit::AsyncRuntime& runtime;
  EventEmitter emit;
};

ConnectivityContext connectivity_context(const hostkit::AppHandle& app);

}  // namespace kivo
