/*
 * Checks what the llama-inference operations answer, and the state they work on. Initialising and
 * running both fail with the scaffold message, and readiness stays false. Most tests build a
 * LlamaInference on an empty AppHandle and call the operations directly, so no application has to
 * run. Readiness depends on the lock inside the state: one test asks from several threads, another
 * after an exception has marked the lock. The last test hands the plugin to AppBuilder with the
 * headless runtime and finds the state again by its type.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal.h"
#include "framework/core/app.h"
#include "framework/runtime/headless/headless_runtime.h"
#include "plugins/llama-inference/src/lib.h"
#include "plugins/llama-inference/src/llama_inference.h"

namespace llama {
namespace {

hostkit::Channel detached_channel() {
  return hostkit::Channel(hostkit::Window(hostkit::AppHandle(), "main"), 7);
}

TEST(ScaffoldMessage, NamesThePackageAndTheDocComment) {
  EXPECT_EQ(scaffold_message(),
            "llama-inference is a scaffold \xE2\x80\x94 see this "
            "plugins/llama-inference/src/lib.cpp doc comment");
  // The dash is U+2014 as its three UTF-8 bytes, with one space on each side.
  EXPECT_NE(scaffold_message().find(" \xE2\x80\x94 "), std::string::npos);
}

TEST(LlamaOperations, InitializeAndRunAlwaysFailWithTheScaffoldMessage) {
  const LlamaInference state{hostkit::AppHandle()};
  EXPECT_EQ(is_model_ready(state).value(), false);
  EXPECT_EQ(initialize_model(state).error(), scaffold_message());
  // A second call must answer like the first: a failed attempt leaves nothing behind that a retry
  // could meet.
  EXPECT_EQ(initialize_model(state).error(), scaffold_message());
  EXPECT_EQ(is_model_ready(state).value(), false) << "initialising changes nothing";
  // The channel has no application behind it: anything sent on it would fail loudly.
  EXPECT_EQ(run_inference(state, {}, GenerationParams{}, detached_channel()).error(),
            scaffold_message());
  EXPECT_EQ(run_inference(state, {{"user", "hi"}}, GenerationParams{0.5f, 10u}, detached_channel())
                .error(),
            scaffold_message());
}

TEST(LlamaOperations, ReadinessFromManyThreadsAtOnce) {
  const LlamaInference state{hostkit::AppHandle()};
  std::atomic<int> ready{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (is_model_ready(state).value()) ++ready;
        ++answered;
      }
    });
  }
  // The threads use the locals by reference, and the counters are final only after the joins: 8
  // threads times 200 calls make 1600 answers.
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(answered.load(), 1600);
  EXPECT_EQ(ready.load(), 0);
}

TEST(LlamaOperations, MarkedLockIsFatalForReadiness) {
  const LlamaInference state{hostkit::AppHandle()};
  try {
    // The guard is destroyed while the exception unwinds the block, and that marks the lock.
    // Released in the ordinary way, it would leave readiness working.
    auto guard = state.lock.lock();
    throw std::runtime_error("failure while holding the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_THROW((void)is_model_ready(state), base::FatalError);
  // The other operations take no lock.
  EXPECT_EQ(initialize_model(state).error(), scaffold_message());
}

TEST(LlamaPlugin, SetUpByTheFrameworkRegistersItsState) {
  auto plugin = init_llama_inference_plugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->name(), "llama-inference");
  EXPECT_EQ(plugin->page_script(), std::nullopt);
  // The plugin is moved into the builder here, so its name and page script have to be checked
  // before this point.
  auto app = hostkit::AppBuilder()
                 .plugin(std::move(plugin))
                 .build(hostkit::GeneratedContext{},
                        std::make_unique<hostkit::headless::HeadlessRuntime>());
  ASSERT_TRUE(app.has_value()) << app.error();
  const hostkit::AppHandle handle = app->handle();
  LlamaInference* state = handle.try_state<LlamaInference>();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->app.valid());
  EXPECT_FALSE(state->lock.poisoned());
  EXPECT_EQ(is_model_ready(*state).value(), false);
}

}  // namespace
}  // namespace llama
