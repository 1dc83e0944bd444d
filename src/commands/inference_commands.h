#pragma once

#include "framework/core/async_runtime.h"
#include "framework/core/invoke.h"

namespace kivo {

// The three inference commands: each fetches its inputs, runs the plugin's operation on the
// blocking pool, waits for it without holding a worker and answers with its result, or with
// "<operation> task panicked: {}" when the blocking task itself failed.
hostkit::Task<void> serve_llama_is_model_ready(hostkit::Invoke& call);
hostkit::Task<void> serve_llama_initialize_model(hostkit::Invoke& call);
hostkit::Task<void> serve_llama_run_inference(hostkit::Invoke& call);

}  // namespace kivo
