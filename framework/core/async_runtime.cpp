#include "framework/core/async_runtime.h"

#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/stderr_line.h"
#include "framework/core/elastic_pool.h"

namespace hostkit {

namespace detail {

// What the run time shares with the answers it waits for: they may outlive it.
class RunTimeCore {
 public:
  std::mutex mutex;
  bool stopped = false;
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running{
      io->get_executor()};
  std::unordered_set<std::shared_ptr<PendingAnswer>> pending;
  std::vector<std::thread> workers;
  ElasticPool blocking;
  std::atomic<std::uint64_t> next_id{1};
};

bool add_pending(RunTimeCore& core, std::shared_ptr<PendingAnswer> answer) {
  std::lock_guard lock(core.mutex);
  if (core.stopped) return false;
  core.pending.insert(std::move(answer));
  return true;
}

bool deliver_pending(RunTimeCore& core, PendingAnswer& answer,
                     const std::function<void()>& deliver) {
  std::shared_ptr<PendingAnswer> kept;
  std::lock_guard lock(core.mutex);
  if (core.stopped) return false;
  // The set holds owning pointers; the lookup needs one that owns nothing.
  const std::shared_ptr<PendingAnswer> key(std::shared_ptr<PendingAnswer>(), &answer);
  const auto found = core.pending.find(key);
  if (found == core.pending.end()) return false;
  kept = *found;  // released after the lock, with whatever the delivery left in it
  core.pending.erase(found);
  deliver();
  return true;
}

}  // namespace detail

namespace {

// The boundary of every task: nothing it throws reaches the workers.
void report_failure(std::uint64_t id, std::exception_ptr error) {
  if (error) base::write_stderr_line(panic_description(id, error));
}

}  // namespace

AsyncRuntime::AsyncRuntime(Options options)
    : core_(std::make_shared<detail::RunTimeCore>()),
      clock_(options.clock ? std::move(options.clock) : std::make_shared<SystemClock>()) {
  const std::size_t workers = options.workers == 0 ? 1 : options.workers;
  for (std::size_t i = 0; i < workers; ++i) {
    core_->workers.emplace_back([io = core_->io.get()] {
      for (;;) {
        try {
          io->run();
          return;
        } catch (...) {
          // A plain task that threw; the worker goes on.
          base::write_stderr_line("a task of the run time failed");
        }
      }
    });
  }
}

AsyncRuntime::AsyncRuntime() : AsyncRuntime(Options{}) {}

AsyncRuntime::~AsyncRuntime() {
  shutdown();
}

std::uint64_t AsyncRuntime::next_task_id() {
  return core_->next_id.fetch_add(1);
}

asio::any_io_executor AsyncRuntime::executor() const {
  return core_->io->get_executor();
}

std::string panic_description(std::uint64_t task_id, std::exception_ptr error) {
  std::string message = "Box<dyn Any>";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    // Not an exception with a text: the description keeps its default.
  }
  return fmt::format("task {} panicked with message \"{}\"", task_id, message);
}

void AsyncRuntime::spawn(std::move_only_function<void()> task) {
  const std::uint64_t id = next_task_id();
  std::lock_guard lock(core_->mutex);
  if (core_->stopped) return;
  asio::post(*core_->io, [task = std::move(task), id]() mutable {
    try {
      task();
    } catch (...) {
      report_failure(id, std::current_exception());
    }
  });
}

void AsyncRuntime::spawn(Task<void> task) {
  const std::uint64_t id = next_task_id();
  std::lock_guard lock(core_->mutex);
  if (core_->stopped) return;
  asio::co_spawn(*core_->io, std::move(task),
                 [id](std::exception_ptr error) { report_failure(id, error); });
}

void AsyncRuntime::submit_blocking(std::move_only_function<void()> job) {
  core_->blocking.submit(std::move(job));
}

Task<void> AsyncRuntime::sleep(Clock::Duration duration) {
  if (clock_->keeps_waits()) {
    co_await wait_for<std::monostate>([this, duration](Completion<std::monostate> done) {
      clock_->wake_after(duration, [done] { done(std::monostate{}); });
    });
    co_return;
  }
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

void AsyncRuntime::shutdown() {
  std::unordered_set<std::shared_ptr<detail::PendingAnswer>> pending;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->stopped) return;
    core_->stopped = true;
    pending.swap(core_->pending);
  }
  core_->blocking.stop();
  // The tasks waiting for an answer are dropped while the workers' context still exists.
  for (const auto& answer : pending)
    answer->abandon();
  pending.clear();
  core_->keep_running.reset();
  core_->io->stop();
  bool on_a_worker = false;
  for (std::thread& worker : core_->workers) {
    if (worker.get_id() == std::this_thread::get_id()) {
      on_a_worker = true;
      worker.detach();  // a task ended the run time: its own worker cannot wait for itself
    } else if (worker.joinable()) {
      worker.join();
    }
  }
  // Destroying the context destroys the tasks still queued or waiting on a timer, on this
  // thread, before anything they refer to goes away. A worker cannot destroy the context it
  // runs in; the tasks are then left as they are.
  if (!on_a_worker) core_->io.reset();
}

}  // namespace hostkit
