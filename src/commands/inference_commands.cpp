#include "src/commands/inference_commands.h"

#include <fmt/format.h>

#include "plugins/llama-inference/src/facade.h"

namespace kivo {

namespace {

using hostkit::Invoke;

// Runs `body` on the blocking pool and answers its result; a failed task answers
// "<task> panicked: {}" with the run time's description.
template <typename Body>
void answer_blocking(Invoke& call, std::string_view task_name, Body body) {
  auto task = call.app().async_runtime().spawn_blocking(std::move(body));
  auto joined = task.join();
  if (!joined) {
    return call.resolver().reject(
        fmt::format("{} panicked: {}", task_name, joined.error().description));
  }
  call.resolver().respond_result(std::move(*joined));
}

}  // namespace

void serve_llama_is_model_ready(Invoke& call) {
  const hostkit::AppHandle app = call.app_input();
  answer_blocking(call, "is_model_ready task",
                  [app] { return llama::facade::is_model_ready(app); });
}

void serve_llama_initialize_model(Invoke& call) {
  const hostkit::AppHandle app = call.app_input();
  answer_blocking(call, "initialize_model task",
                  [app] { return llama::facade::initialize_model(app); });
}

void serve_llama_run_inference(Invoke& call) {
  const hostkit::AppHandle app = call.app_input();
  auto messages = call.arg<std::vector<llama::ChatMessage>>("messages");
  if (!messages) return call.resolver().reject(messages.error());
  auto params = call.arg<llama::GenerationParams>("generationParams");
  if (!params) return call.resolver().reject(params.error());
  auto on_token = call.channel_arg("onToken");
  if (!on_token) return call.resolver().reject(on_token.error());
  answer_blocking(call, "run_inference task",
                  [app, messages = std::move(*messages), params = std::move(*params),
                   on_token = std::move(*on_token)]() mutable {
                    return llama::facade::run_inference(app, std::move(messages), std::move(params),
                                                        std::move(on_token));
                  });
}

}  // namespace kivo
