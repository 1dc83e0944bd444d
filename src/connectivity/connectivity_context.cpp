/*
 * Assembles the context from the application handle; the emitter holds its own handle copy, while
 * state and run time are references.
 */
#include "src/connectivity/connectivity_context.h"

namespace kivo {

ConnectivityContext connectivity_context(const hostkit::AppHandle& app) {
  return ConnectivityContext{
      app.state<ConfigState>(),
      app.async_runtime(),
      [app](std::string_view event, const nlohmann::ordered_json& payload) {
        return app.emit(event, payload);
      },
  };
}

}  // namespace kivo
