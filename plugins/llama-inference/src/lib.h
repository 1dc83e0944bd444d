#pragma once

#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/core/app_handle.h"
#include "framework/core/plugin.h"

namespace llama {

inline constexpr const char* PLUGIN_NAME = "llama-inference";

// The plugin "llama-inference" with its one hook, the set-up hook below. A name the framework
// refuses is fatal ("valid plugin: ...").
std::unique_ptr<hostkit::Plugin> init_llama_inference_plugin();

// Registers a new LlamaInference (a copy of `app`, an unlocked lock) as managed state. The
// plugin's configuration is not read. Never fails.
std::expected<void, std::string> setup_llama_inference_state(const hostkit::AppHandle& app,
                                                             const nlohmann::json& config);

}  // namespace llama
