#pragma once

#include <expected>
#include <string>
#include <vector>

#include "framework/core/app_handle.h"
#include "framework/core/invoke.h"
#include "plugins/llama-inference/src/records.h"

// What the application's commands may ask of the inference plugin: its operations on the
// plugin's managed state, found through the application handle. The state itself stays the
// plugin's own.
namespace llama::facade {

std::expected<bool, std::string> is_model_ready(const hostkit::AppHandle& app);
std::expected<void, std::string> initialize_model(const hostkit::AppHandle& app);
std::expected<void, std::string> run_inference(const hostkit::AppHandle& app,
                                               std::vector<ChatMessage> messages,
                                               GenerationParams params, hostkit::Channel on_token);

}  // namespace llama::facade
