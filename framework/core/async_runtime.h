#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/core/clock.h"

namespace hostkit {

// A task of the run time: a coroutine that suspends, without holding a worker, wherever it
// waits.
template <typename T = void>
using Task = asio::awaitable<T>;

// Why a blocking job gave no value: the description names the failure, as awaiters quote it
// ("task 3 panicked with message \"...\"").
struct JoinError {
  std::string description;
};

template <typename T>
class BlockingTask;
template <typename T>
class Completion;

namespace detail {

// An answer a task waits for from outside the run time (a dialog, a web request, a blocking
// job). The run time keeps every one it has not yet received, so that shutting down can
// abandon the waiting tasks while their workers still exist.
class PendingAnswer {
 public:
  virtual ~PendingAnswer() = default;
  // Drops the waiting task's resumption; the task is never resumed.
  virtual void abandon() = 0;
};

class RunTimeCore;

// Registers an answer; false once the run time has shut down.
bool add_pending(RunTimeCore& core, std::shared_ptr<PendingAnswer> answer);
// Runs `deliver` under the run time's lock when the answer is still awaited (and forgets it);
// false when it was delivered before or abandoned.
bool deliver_pending(RunTimeCore& core, PendingAnswer& answer,
                     const std::function<void()>& deliver);

template <typename T>
class AnswerSlot final : public PendingAnswer {
 public:
  void abandon() override {
    auto dropped = std::move(resume);
    resume = nullptr;
  }
  std::move_only_function<void(T)> resume;
};

}  // namespace detail

// The one-shot answer to a task waiting in AsyncRuntime::wait_for. It may be called from any
// thread; the first call resumes the task on a worker; later calls, and calls after the run
// time shut down, do nothing. Copies share the answer.
template <typename T>
class Completion {
 public:
  Completion(std::shared_ptr<detail::RunTimeCore> core, std::shared_ptr<detail::AnswerSlot<T>> slot)
      : core_(std::move(core)), slot_(std::move(slot)) {}

  void operator()(T value) const {
    detail::deliver_pending(*core_, *slot_, [&] {
      auto resume = std::move(slot_->resume);
      slot_->resume = nullptr;
      if (resume) resume(std::move(value));
    });
  }

 private:
  std::shared_ptr<detail::RunTimeCore> core_;
  std::shared_ptr<detail::AnswerSlot<T>> slot_;
};

// The asynchronous run time: a few worker threads that run tasks and resume them when what
// they wait for has come, timers on the run time's clock, and an elastic pool for work that
// can only block. A wait never holds a worker, so any number of tasks may wait at once.
// Shutting down abandons what is in flight: waiting tasks are destroyed, never resumed; their
// timers are cancelled; blocking jobs still running finish on their own threads unheard.
// Tasks that throw are caught at the task boundary: a line goes to stderr and the workers go on.
class AsyncRuntime {
 public:
  struct Options {
    std::size_t workers = 4;
    std::shared_ptr<Clock> clock;  // null: the system clock
  };

  explicit AsyncRuntime(Options options);
  AsyncRuntime();
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // Runs a short function on a worker; returns at once.
  void spawn(std::move_only_function<void()> task);
  // Starts a task on the workers; returns at once.
  void spawn(Task<void> task);

  // Suspends the calling task until `start`'s Completion is called. `start` runs at once,
  // on the calling worker, and hands the Completion to whoever answers.
  template <typename T, typename Start>
  Task<T> wait_for(Start start);

  // Runs the function on the elastic pool and waits for it without holding a worker: its
  // value, or a JoinError when it threw.
  template <typename F>
  auto run_blocking(F function) -> Task<std::expected<std::invoke_result_t<F>, JoinError>>;

  // Runs the function on the elastic pool; the returned task yields its value, or a
  // JoinError when the function threw. join() blocks its caller: for threads of its own.
  template <typename F>
  auto spawn_blocking(F function) -> BlockingTask<std::invoke_result_t<F>>;

  // Waits on the run time's clock without holding a worker.
  Task<void> sleep(Clock::Duration duration);
  Clock& clock() { return *clock_; }

  // Stops accepting tasks and abandons the ones in flight (above). Returns without waiting
  // for blocking jobs or for anything outside the process.
  void shutdown();

 private:
  void submit_blocking(std::move_only_function<void()> job);
  asio::any_io_executor executor() const;
  std::uint64_t next_task_id();

  std::shared_ptr<detail::RunTimeCore> core_;
  std::shared_ptr<Clock> clock_;
};

// Text of a failed task, from what it threw.
std::string panic_description(std::uint64_t task_id, std::exception_ptr error);

namespace detail {

template <typename T, typename F>
std::expected<T, JoinError> call_catching(std::uint64_t id, F& function) {
  try {
    if constexpr (std::is_void_v<T>) {
      function();
      return {};
    } else {
      return function();
    }
  } catch (...) {
    return std::unexpected(JoinError{panic_description(id, std::current_exception())});
  }
}

}  // namespace detail

template <typename T>
class BlockingTask {
 public:
  explicit BlockingTask(std::future<std::expected<T, JoinError>> future)
      : future_(std::move(future)) {}
  // Blocks until the job has ended.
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

// Every argument of a co_await below is a named local: GCC 12 may destroy a temporary of a
// co_await expression twice.
template <typename T, typename Start>
Task<T> AsyncRuntime::wait_for(Start start) {
  auto slot = std::make_shared<detail::AnswerSlot<T>>();
  auto core = core_;
  auto initiation = [&start, slot, core](auto handler) {
    slot->resume = [handler = std::move(handler)](T value) mutable {
      auto executor = asio::get_associated_executor(handler);
      asio::post(executor, [handler = std::move(handler), value = std::move(value)]() mutable {
        std::move(handler)(std::move(value));
      });
    };
    // After shutdown the task is dropped here, never resumed.
    if (!detail::add_pending(*core, slot)) return slot->abandon();
    start(Completion<T>(core, slot));
  };
  auto answer = asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(initiation,
                                                                              asio::use_awaitable);
  co_return co_await std::move(answer);
}

template <typename F>
auto AsyncRuntime::run_blocking(F function)
    -> Task<std::expected<std::invoke_result_t<F>, JoinError>> {
  using T = std::invoke_result_t<F>;
  using Result = std::expected<T, JoinError>;
  const std::uint64_t id = next_task_id();
  co_return co_await wait_for<Result>([this, id, &function](Completion<Result> done) {
    submit_blocking([done, id, function = std::move(function)]() mutable {
      done(detail::call_catching<T>(id, function));
    });
  });
}

template <typename F>
auto AsyncRuntime::spawn_blocking(F function) -> BlockingTask<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  using Result = std::expected<T, JoinError>;
  auto promise = std::make_shared<std::promise<Result>>();
  auto future = promise->get_future();
  const std::uint64_t id = next_task_id();
  submit_blocking([promise, id, function = std::move(function)]() mutable {
    promise->set_value(detail::call_catching<T>(id, function));
  });
  return BlockingTask<T>(std::move(future));
}

}  // namespace hostkit
