#include "plugins/llama-inference/src/llama_inference.h"

#include <string_view>

namespace llama {

namespace {

// Names the package and the file whose head comment explains the scaffold.
constexpr std::string_view SCAFFOLD_MESSAGE =
    "llama-inference is a scaffold \xE2\x80\x94 see this plugins/llama-inference/src/lib.cpp doc "
    "comment";

}  // namespace

std::string scaffold_message() {
  return std::string(SCAFFOLD_MESSAGE);
}

std::expected<bool, std::string> is_model_ready(const LlamaInference& state) {
  auto guard = state.lock.lock();
  return false;
}

std::expected<void, std::string> initialize_model(const LlamaInference& /*state*/) {
  return std::unexpected(scaffold_message());
}

// The arguments are owned by value and released on return; there is no model to hand them to.
std::expected<void, std::string> run_inference(const LlamaInference& /*state*/,
                                               std::vector<ChatMessage> /*messages*/,
                                               GenerationParams /*params*/,
                                               hostkit::Channel /*on_token*/) {
  return std::unexpected(scaffold_message());
}

}  // namespace llama
