#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "framework/core/async_runtime.h"

namespace hostkit {
namespace {

TEST(AsyncRuntime, FailedBlockingTaskReportsAPanicText) {
  AsyncRuntime run_time;
  auto ok = run_time.spawn_blocking([] { return 41 + 1; });
  auto failed = run_time.spawn_blocking([]() -> int { throw std::runtime_error("lock poisoned"); });
  EXPECT_EQ(ok.join().value(), 42);
  auto error = failed.join();
  ASSERT_FALSE(error);
  EXPECT_NE(error.error().description.find("panicked"), std::string::npos);
  EXPECT_NE(error.error().description.find("lock poisoned"), std::string::npos);
}

TEST(AsyncRuntime, ManualClockLetsLongWaitsPassAtOnce) {
  auto clock = std::make_shared<ManualClock>(1000);
  AsyncRuntime run_time({.workers = 2, .blocking_threads = 1, .clock = clock});
  std::atomic<int> woke{0};
  run_time.spawn([&] {
    run_time.sleep(std::chrono::seconds(15));
    ++woke;
  });
  ASSERT_TRUE(clock->wait_for_sleepers(1, std::chrono::seconds(5)));
  clock->advance(std::chrono::seconds(14));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woke.load(), 0);
  clock->advance(std::chrono::seconds(1));
  for (int i = 0; i < 500 && woke.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(woke.load(), 1);
  EXPECT_EQ(clock->now_ms(), 16'000);
}

TEST(AsyncRuntime, ShutdownEndsSleepingTasksAndThrowingTasksDoNotStopWorkers) {
  auto clock = std::make_shared<ManualClock>();
  AsyncRuntime run_time({.workers = 1, .blocking_threads = 1, .clock = clock});
  std::atomic<bool> after{false};
  run_time.spawn([] { throw std::runtime_error("boom"); });
  run_time.spawn([&] {
    for (;;)
      run_time.sleep(std::chrono::seconds(3));
  });
  ASSERT_TRUE(clock->wait_for_sleepers(1, std::chrono::seconds(5)));
  run_time.shutdown();  // returns: the endless loop ended at its sleep
  run_time.spawn([&] { after = true; });
  EXPECT_FALSE(after.load());
}

}  // namespace
}  // namespace hostkit
