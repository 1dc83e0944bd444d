#pragma once

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "base/poisonable_lock.h"
#include "framework/core/app_handle.h"
#include "framework/core/invoke.h"
#include "plugins/llama-inference/src/records.h"

namespace llama {

// The plugin's managed state. No operation uses `app`; `lock` guards no data and is taken
// only by is_model_ready.
struct LlamaInference {
  explicit LlamaInference(hostkit::AppHandle app_handle) : app(std::move(app_handle)) {}

  hostkit::AppHandle app;
  mutable base::PoisonableMutex<std::monostate> lock;
};

// The one failure text of initialize_model and run_inference, a fresh copy per call.
std::string scaffold_message();

// Always false. A lock marked by an earlier failure is fatal (base::PoisonedLock).
std::expected<bool, std::string> is_model_ready(const LlamaInference& state);

// Always fails with the scaffold message.
std::expected<void, std::string> initialize_model(const LlamaInference& state);

// Takes the conversation, the parameters and the token channel, releases them unread (nothing
// is ever sent on the channel) and fails with the scaffold message.
std::expected<void, std::string> run_inference(const LlamaInference& state,
                                               std::vector<ChatMessage> messages,
                                               GenerationParams params, hostkit::Channel on_token);

}  // namespace llama
