#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "framework/core/clock.h"

namespace hostkit {

// Why a blocking task gave no value: the description names the failure, as awaiters quote it
// ("task 3 panicked with message \"...\"").
struct JoinError {
  std::string description;
};

template <typename T>
class BlockingTask;

// Thrown out of sleep() when the run time shuts down.
struct TaskCancelled {};

// The asynchronous run time: worker threads for tasks, a pool for blocking work, and a clock.
// Tasks that throw are caught at the task boundary: a line goes to stderr and the worker goes on.
class AsyncRuntime {
 public:
  struct Options {
    std::size_t workers = 4;
    std::size_t blocking_threads = 8;
    std::shared_ptr<Clock> clock;  // null: the system clock
  };

  explicit AsyncRuntime(Options options);
  AsyncRuntime();
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // Runs the task on a worker; returns at once.
  void spawn(std::move_only_function<void()> task);

  // Runs the function on the blocking pool; the returned task yields its value, or a
  // JoinError when the function threw.
  template <typename F>
  auto spawn_blocking(F function) -> BlockingTask<std::invoke_result_t<F>>;

  // Waits on the run time's clock. Once the run time shuts down, a sleeping task is ended:
  // sleep throws TaskCancelled, which the task boundary swallows.
  void sleep(Clock::Duration duration);
  Clock& clock() { return *clock_; }

  // Stops accepting tasks and waits for the running ones.
  void shutdown();

 private:
  void spawn_on_blocking_pool(std::move_only_function<void()> task);
  std::uint64_t next_task_id();

  struct Pools;
  std::unique_ptr<Pools> pools_;
  std::shared_ptr<Clock> clock_;
};

template <typename T>
class BlockingTask {
 public:
  explicit BlockingTask(std::future<std::expected<T, JoinError>> future)
      : future_(std::move(future)) {}
  // Blocks until the task has ended.
  std::expected<T, JoinError> join() {
    try {
      return future_.get();
    } catch (const std::future_error&) {
      return std::unexpected(JoinError{"task was cancelled"});
    }
  }

 private:
  std::future<std::expected<T, JoinError>> future_;
};

// Text of a failed task, from what it threw.
std::string panic_description(std::uint64_t task_id, std::exception_ptr error);

template <typename F>
auto AsyncRuntime::spawn_blocking(F function) -> BlockingTask<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  using Result = std::expected<T, JoinError>;
  auto promise = std::make_shared<std::promise<Result>>();
  auto future = promise->get_future();
  const std::uint64_t id = next_task_id();
  spawn_on_blocking_pool([promise, id, function = std::move(function)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        function();
        promise->set_value(Result{});
      } else {
        promise->set_value(Result{function()});
      }
    } catch (...) {
      promise->set_value(
          std::unexpected(JoinError{panic_description(id, std::current_exception())}));
    }
  });
  return BlockingTask<T>(std::move(future));
}

}  // namespace hostkit
