/*
 * Exercises a coroutine runtime from the outside: plain callables, coroutine tasks and blocking
 * jobs are started on it and report back through atomics, promises and join results. Because that
 * work runs on other threads, the tests wait for a known state before they act, such as a
 * registered sleeper or a stored answer. Where time matters, a manual clock is moved by hand, so
 * waits of many seconds pass at once. Checks that something did not happen pause 20 ms of real
 * time first, so that a wrong wake-up can show itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/core/async_runtime.h"
#include "tests/support/eventually.h"

namespace hostkit {
namespace {

using namespace std::chrono_literals;

using kivo::testing::eventually;

TEST(AsyncRuntime, FailedBlockingTaskReportsAPanicText) {
  AsyncRuntime run_time;
  auto ok = run_time.spawn_blocking([] { return 41 + 1; });
  // The explicit int return type is needed because a body that only throws would deduce void.
  auto failed = run_time.spawn_blocking([]() -> int { throw std::runtime_error("lock poisoned"); });
  EXPECT_EQ(ok.join().value(), 42);
  auto error = failed.join();
  ASSERT_FALSE(error.has_value());
  EXPECT_TRUE(error.error().description.starts_with("task ")) << error.error().description;
  EXPECT_NE(error.error().description.find("lock poisoned"), std::string::npos);
}

TEST(AsyncRuntime, ManualClockLetsLongWaitsPassAtOnce) {
  auto clock = std::make_shared<ManualClock>(1000);
  AsyncRuntime run_time({.workers = 2, .clock = clock});
  std::atomic<int> woke{0};
  // The coroutine gets its references as parameters, not captures: the closure is a temporary that
  // is gone after this statement, while parameters are kept in the coroutine frame across the
  // sleep.
  run_time.spawn([](AsyncRuntime& time, std::atomic<int>& woken) -> Task<void> {
    co_await time.sleep(15s);
    ++woken;
  }(run_time, woke));
  // The sleep has to be registered before the clock moves. Started after the 14 s step, it would
  // be due at 15,000 + 15,000 = 30,000 ms and the later 1 s step would not wake it.
  ASSERT_TRUE(clock->wait_for_sleepers(1, 5s));
  // From 1,000 ms to 15,000 ms, one second short of the due time of 16,000 ms.
  clock->advance(14s);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(woke.load(), 0);
  clock->advance(1s);
  EXPECT_TRUE(eventually([&] { return woke.load() == 1; }));
  EXPECT_EQ(clock->now_ms(), 16'000);
}

// One worker, many waits: the waiting tasks hold no worker, so a plain task still runs at once
// and every waiting task resumes when its answer comes.
TEST(AsyncRuntime, WaitingTasksHoldNoWorker) {
  AsyncRuntime run_time({.workers = 1, .clock = nullptr});
  std::mutex mutex;
  std::vector<Completion<int>> answers;
  std::atomic<int> sum{0};
  constexpr int WAITERS = 20;
  for (int i = 0; i < WAITERS; ++i) {
    run_time.spawn([](AsyncRuntime& time, std::mutex& lock, std::vector<Completion<int>>& held,
                      std::atomic<int>& total) -> Task<void> {
      // The callable receives the completion and stores it; the coroutine stays suspended until
      // someone calls it, and its argument becomes the value added to the sum.
      total += co_await time.wait_for<int>([&](Completion<int> done) {
        std::lock_guard guard(lock);
        held.push_back(done);
      });
    }(run_time, mutex, answers, sum));
  }
  // Reaching 20 stored answers is itself the proof: if a wait held the single worker, the second
  // task would never start and the count would stop at 1.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard guard(mutex);
    return answers.size() == WAITERS;
  }));
  std::promise<void> ran;
  run_time.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);

  // Answered from another thread; a second answer to the same wait is ignored.
  std::thread([&] {
    // Holding the lock while answering cannot block the resumed tasks, since after the wait they
    // touch only the atomic sum.
    std::lock_guard guard(mutex);
    for (auto& answer : answers) {
      answer(1);
      answer(100);
    }
  }).join();
  EXPECT_TRUE(eventually([&] { return sum.load() == WAITERS; }));
  // The sum is 20 x 1 = 20 here; a second answer that still counted would need a moment to push it
  // higher.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(sum.load(), WAITERS);
}

// Blocking jobs never queue behind each other: ten jobs that can only end together all end.
TEST(AsyncRuntime, BlockingJobsRunSideBySideWithoutHoldingWorkers) {
  AsyncRuntime run_time({.workers = 1, .clock = nullptr});
  constexpr int JOBS = 10;
  // Each job blocks until all ten have arrived, so a limit of nine jobs at a time would leave
  // every one of them stuck.
  std::latch all_running(JOBS);
  std::vector<std::future<std::expected<int, JoinError>>> results;
  for (int i = 0; i < JOBS; ++i) {
    // Shared, because the task outlives this loop pass and needs the promise when its job ends.
    auto promise = std::make_shared<std::promise<std::expected<int, JoinError>>>();
    results.push_back(promise->get_future());
    run_time.spawn(
        [](AsyncRuntime& time, std::latch& together, int value,
           std::shared_ptr<std::promise<std::expected<int, JoinError>>> result) -> Task<void> {
          result->set_value(co_await time.run_blocking([&together, value] {
            together.arrive_and_wait();
            return value;
          }));
        }(run_time, all_running, i, promise));
  }
  for (int i = 0; i < JOBS; ++i) {
    ASSERT_EQ(results[i].wait_for(10s), std::future_status::ready) << i;
    EXPECT_EQ(results[i].get().value(), i);
  }
  auto failed = std::make_shared<std::promise<std::expected<int, JoinError>>>();
  auto failure = failed->get_future();
  run_time.spawn(
      [](AsyncRuntime& time,
         std::shared_ptr<std::promise<std::expected<int, JoinError>>> result) -> Task<void> {
        // The exception comes back from the await as an error value and is not rethrown in the
        // coroutine, so set_value is still reached.
        result->set_value(
            co_await time.run_blocking([]() -> int { throw std::runtime_error("gone"); }));
      }(run_time, failed));
  ASSERT_EQ(failure.wait_for(10s), std::future_status::ready);
  const auto error = failure.get();
  ASSERT_FALSE(error.has_value());
  EXPECT_NE(error.error().description.find("panicked with message \"gone\""), std::string::npos);
}

// Shutting down ends endless and waiting tasks where they wait (their frames are destroyed,
// never resumed), ignores later answers and tasks, and lets a throwing task not stop the
// workers before it.
TEST(AsyncRuntime, ShutdownAbandonsWaitingTasksAndIgnoresLateAnswers) {
  auto clock = std::make_shared<ManualClock>();
  AsyncRuntime run_time({.workers = 1, .clock = clock});
  std::atomic<bool> after_throw{false};
  run_time.spawn([] { throw std::runtime_error("boom"); });
  run_time.spawn([](AsyncRuntime& time) -> Task<void> {
    for (;;)
      co_await time.sleep(3s);
  }(run_time));
  run_time.spawn([&] { after_throw = true; });

  // A task waiting for an answer that comes only after the end; what its frame holds is
  // released at the end.
  auto held = std::make_shared<int>(7);
  // Written on the worker and read here; waiting for the asked promise orders the two, as it is
  // set after the answer is stored.
  std::optional<Completion<int>> late;
  std::promise<void> asked;
  std::atomic<bool> resumed{false};
  run_time.spawn([](AsyncRuntime& time, std::shared_ptr<int> kept,
                    std::optional<Completion<int>>& answer, std::promise<void>& started,
                    std::atomic<bool>& woke) -> Task<void> {
    (void)co_await time.wait_for<int>([&](Completion<int> done) {
      answer.emplace(done);
      started.set_value();
    });
    woke = true;
    (void)kept;
  }(run_time, held, late, asked, resumed));
  ASSERT_EQ(asked.get_future().wait_for(5s), std::future_status::ready);
  ASSERT_TRUE(clock->wait_for_sleepers(1, 5s));
  // Relies on the single worker taking tasks in the order they were spawned: the asking task came
  // later and has already run.
  EXPECT_TRUE(after_throw.load());
  // One owner is this function, the other the parameter kept in the suspended frame.
  EXPECT_EQ(held.use_count(), 2);

  const auto start = std::chrono::steady_clock::now();
  // Nobody moves the manual clock now, so a shutdown that waited for the 3 s sleeper would hang.
  run_time.shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(held.use_count(), 1) << "the abandoned task's frame was not destroyed";

  (*late)(5);
  // Moves past the sleeper's due time, so both a late answer and a due timer now aim at frames
  // that no longer exist.
  clock->advance(10s);
  std::atomic<bool> ran_after{false};
  run_time.spawn([&] { ran_after = true; });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(resumed.load());
  EXPECT_FALSE(ran_after.load());
}

}  // namespace
}  // namespace hostkit
