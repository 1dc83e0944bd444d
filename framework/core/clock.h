#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace hostkit {

// Where the run time takes its time from. The system clock leaves the waits to the run time's
// timers; the tests' manual clock keeps them itself and lets a 15-second wait pass as soon as
// the test advances time.
class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t now_ms() const = 0;
  // True when the clock times the run time's waits itself (through wake_after).
  virtual bool keeps_waits() const { return false; }
  // Calls `wake` once `duration` has passed on this clock; only for a clock that keeps waits.
  virtual void wake_after(Duration duration, std::move_only_function<void()> wake);
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
};

// Time moves only when the test calls advance(); a wait wakes when its deadline passes.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
  std::int64_t now_ms() const override;
  bool keeps_waits() const override { return true; }
  void wake_after(Duration duration, std::move_only_function<void()> wake) override;
  void advance(Duration duration);
  // Number of waits not yet woken.
  int sleepers() const;
  // Blocks until at least `count` waits are pending, or the timeout passes; true when they are.
  bool wait_for_sleepers(int count, std::chrono::milliseconds timeout) const;

 private:
  struct Wait {
    std::int64_t deadline;
    std::move_only_function<void()> wake;
  };
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::int64_t now_;
  std::vector<Wait> waits_;
};

}  // namespace hostkit
