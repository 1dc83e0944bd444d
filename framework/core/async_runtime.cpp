/*
 * Runs posted functions on two thread pools, one for ordinary tasks and one for blocking work.
 * Both pools, the task counter and the stop flag sit in one shared structure. Spawning and
 * sleeping consult the flag, and shutdown sets it before it touches the pools.
 */
#include "framework/core/async_runtime.h"

#include <fmt/format.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <optional>

#include "base/stderr_line.h"

namespace hostkit {

struct AsyncRuntime::Pools {
  Pools(std::size_t workers, std::size_t blocking) : workers(workers), blocking(blocking) {}
  asio::thread_pool workers;
  asio::thread_pool blocking;
  std::atomic<std::uint64_t> next_id{1};
  std::atomic<bool> stopped{false};
};

// A requested size of zero becomes one, since a pool without threads would never run what is
// posted to it.
AsyncRuntime::AsyncRuntime(Options options)
    : pools_(std::make_unique<Pools>(options.workers == 0 ? 1 : options.workers,
                                     options.blocking_threads == 0 ? 1 : options.blocking_threads)),
      clock_(options.clock ? std::move(options.clock) : std::make_shared<SystemClock>()) {}

AsyncRuntime::AsyncRuntime() : AsyncRuntime(Options{}) {}

AsyncRuntime::~AsyncRuntime() {
  shutdown();
}

std::uint64_t AsyncRuntime::next_task_id() {
  return pools_->next_id.fetch_add(1);
}

std::string panic_description(std::uint64_t task_id, std::exception_ptr error) {
  std::string message = "Box<dyn Any>";
  try {
    // Rethrowing a null exception pointer is undefined, so a null one keeps the default text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // Not an exception with a text: the description keeps its default.
  }
  return fmt::format("task {} panicked with message \"{}\"", task_id, message);
}

namespace {

// The boundary of every task: nothing it throws reaches the pool.
void run_guarded(std::move_only_function<void()>& task, std::uint64_t id) {
  try {
    task();
  } catch (const TaskCancelled&) {
    // A cancelled task ends quietly: its owner asked for it.
  } catch (...) {
    base::write_stderr_line(panic_description(id, std::current_exception()));
  }
}

}  // namespace

void AsyncRuntime::spawn(std::move_only_function<void()> task) {
  if (pools_->stopped.load()) return;
  const std::uint64_t id = next_task_id();
  asio::post(pools_->workers, [task = std::move(task), id]() mutable { run_guarded(task, id); });
}

void AsyncRuntime::spawn_on_blocking_pool(std::move_only_function<void()> task) {
  if (pools_->stopped.load()) return;
  asio::post(pools_->blocking, [task = std::move(task)]() mutable { task(); });
}

void AsyncRuntime::sleep(Clock::Duration duration) {
  // The flag is read before and after the wait, so a task that wakes during shutdown ends with
  // TaskCancelled instead of carrying on.
  if (pools_->stopped.load()) throw TaskCancelled{};
  clock_->sleep(duration);
  if (pools_->stopped.load()) throw TaskCancelled{};
}

void AsyncRuntime::shutdown() {
  // The exchange lets one caller through; a later call, such as the destructor's after an explicit
  // shutdown, returns at once.
  if (pools_->stopped.exchange(true)) return;
  clock_->interrupt();
  pools_->workers.stop();
  pools_->blocking.stop();
  pools_->workers.join();
  pools_->blocking.join();
}

}  // namespace hostkit
