// llama-inference: local inference plugin.
//
// This plugin is a scaffold. It registers with the framework and keeps one managed state,
// `LlamaInference`, but it loads no model and generates nothing: `is_model_ready` always
// answers false, and `initialize_model` and `run_inference` always fail with the scaffold
// message that points here. The shell's commands `llama_is_model_ready`,
// `llama_initialize_model` and `llama_run_inference` reach it, and no permission grant admits
// them from any page. A real backend would load the model in `initialize_model` and stream
// tokens to the page's channel in `run_inference`.

#include "plugins/llama-inference/src/lib.h"

#include <fmt/format.h>

#include "base/fatal.h"
#include "plugins/llama-inference/src/llama_inference.h"

namespace llama {

std::unique_ptr<hostkit::Plugin> init_llama_inference_plugin() {
  auto plugin = hostkit::PluginBuilder(PLUGIN_NAME).setup(setup_llama_inference_state).build();
  if (!plugin) base::fatal(fmt::format("valid plugin: {}", plugin.error()));
  return std::move(*plugin);
}

std::expected<void, std::string> setup_llama_inference_state(const hostkit::AppHandle& app,
                                                             const nlohmann::json& /*config*/) {
  app.manage_shared(std::make_shared<LlamaInference>(app));
  return {};
}

}  // namespace llama
