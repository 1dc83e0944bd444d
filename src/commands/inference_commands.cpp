#include "src/commands/inference_commands.h"

#include <fmt/format.h>

#include "plugins/llama-inference/src/facade.h"

namespace kivo {

namespace {

using hostkit::Invoke;

// Runs `body` on the blocking pool and answers its result; a failed task answers
// "<task> panicked: {}" with the run time's description.
// The call is the caller's, which keeps it until the task has answered. Every operand of a
// co_await here is a named local: GCC 12 may destroy a temporary of a co_await expression twice.
template <typename Body>
hostkit::Task<void> answer_blocking(Invoke& call, std::string_view task_name, Body body) {
  const hostkit::AppHandle app = call.app();
  auto joined = co_await app.async_runtime().run_blocking(std::move(body));
  if (!joined) {
    co_return call.resolver().reject(
        fmt::format("{} panicked: {}", task_name, joined.error().description));
  }
  call.resolver().respond_result(std::move(*joined));
}

// A record argument judged on the JSON as the page wrote it, so that a key given twice and the
// written form of a number count; a call made in code has only the parsed value.
template <typename T, typename Reader>
std::expected<T, std::string> record_arg(const Invoke& call, std::string_view key, Reader read) {
  if (auto present = call.lookup(key, false); !present) {
    return std::unexpected(std::move(present.error()));
  }
  auto node = call.raw_arg(key);
  if (!node) return call.arg<T>(key);
  std::expected<T, std::string> value = read(*node);
  if (!value)
    return std::unexpected(hostkit::invalid_args_text(key, call.command(), value.error()));
  return value;
}

}  // namespace

hostkit::Task<void> serve_llama_is_model_ready(Invoke& call) {
  const hostkit::AppHandle app = call.app_input();
  auto body = [app] { return llama::facade::is_model_ready(app); };
  co_await answer_blocking(call, "is_model_ready task", std::move(body));
}

hostkit::Task<void> serve_llama_initialize_model(Invoke& call) {
  const hostkit::AppHandle app = call.app_input();
  auto body = [app] { return llama::facade::initialize_model(app); };
  co_await answer_blocking(call, "initialize_model task", std::move(body));
}

hostkit::Task<void> serve_llama_run_inference(Invoke& call) {
  const hostkit::AppHandle app = call.app_input();
  auto messages = record_arg<std::vector<llama::ChatMessage>>(
      call, "messages", [](const base::JsonNode& node) { return llama::read_chat_messages(node); });
  if (!messages) co_return call.resolver().reject(messages.error());
  auto params = record_arg<llama::GenerationParams>(
      call, "generationParams",
      [](const base::JsonNode& node) { return llama::read_generation_params(node); });
  if (!params) co_return call.resolver().reject(params.error());
  auto on_token = call.channel_arg("onToken");
  if (!on_token) co_return call.resolver().reject(on_token.error());
  auto body = [app, messages = std::move(*messages), params = std::move(*params),
               on_token = std::move(*on_token)]() mutable {
    return llama::facade::run_inference(app, std::move(messages), std::move(params),
                                        std::move(on_token));
  };
  co_await answer_blocking(call, "run_inference task", std::move(body));
}

}  // namespace kivo
