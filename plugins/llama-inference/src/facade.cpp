/*
 * Forwards each call to the plugin operation of the same name, passing the managed state fetched
 * from the application handle. The plugin's set-up hook registers that state, so it must have run
 * first. Arguments taken by value are moved on, not copied.
 */
#include "plugins/llama-inference/src/facade.h"

#include <utility>

#include "plugins/llama-inference/src/llama_inference.h"

namespace llama::facade {

std::expected<bool, std::string> is_model_ready(const hostkit::AppHandle& app) {
  return llama::is_model_ready(app.state<LlamaInference>());
}

std::expected<void, std::string> initialize_model(const hostkit::AppHandle& app) {
  return llama::initialize_model(app.state<LlamaInference>());
}

std::expected<void, std::string> run_inference(const hostkit::AppHandle& app,
                                               std::vector<ChatMessage> messages,
                                               GenerationParams params, hostkit::Channel on_token) {
  return llama::run_inference(app.state<LlamaInference>(), std::move(messages), std::move(params),
                              std::move(on_token));
}

}  // namespace llama::facade
