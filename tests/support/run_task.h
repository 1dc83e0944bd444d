#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "framework/core/async_runtime.h"

namespace kivo::testing {

// Starts the task on the run time; the future gets its result.
template <typename T>
std::future<T> start_task(hostkit::AsyncRuntime& runtime, hostkit::Task<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  runtime.spawn(
      [](hostkit::Task<T> body, std::shared_ptr<std::promise<T>> result) -> hostkit::Task<void> {
        try {
          if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            result->set_value();
          } else {
            result->set_value(co_await std::move(body));
          }
        } catch (...) {
          result->set_exception(std::current_exception());
        }
      }(std::move(task), promise));
  return future;
}

// Runs the task on the run time and waits for its result; throws when none came in time.
template <typename T>
T run_task(hostkit::AsyncRuntime& runtime, hostkit::Task<T> task,
           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto future = start_task(runtime, std::move(task));
  if (future.wait_for(limit) != std::future_status::ready) {
    throw std::runtime_error("the task did not end in time");
  }
  return future.get();
}

// Runs a task that waits for nothing of a run time's own, on this thread.
template <typename T>
T run_task(hostkit::Task<T> task) {
  asio::io_context context;
  auto future = asio::co_spawn(context, std::move(task), asio::use_future);
  context.run();
  return future.get();
}

}  // namespace kivo::testing
