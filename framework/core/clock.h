#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hostkit {

// Where the run time takes its time from. The system clock sleeps for real; the tests'
// manual clock lets a 15-second wait pass as soon as the test advances time.
class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t now_ms() const = 0;
  // Blocks the calling thread for the duration of this clock, or until interrupt().
  virtual void sleep(Duration duration) = 0;
  // Wakes every sleeper, now and later: the run time is shutting down.
  virtual void interrupt() = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
  void sleep(Duration duration) override;
  void interrupt() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
};

// Time moves only when the test calls advance(); sleepers wake when their deadline passes.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
  std::int64_t now_ms() const override;
  void sleep(Duration duration) override;
  void interrupt() override;
  void advance(Duration duration);
  // Number of threads currently waiting in sleep().
  int sleepers() const;
  // Blocks until at least `count` threads sleep, or the timeout passes; true when they do.
  bool wait_for_sleepers(int count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::int64_t now_;
  int sleepers_ = 0;
  bool interrupted_ = false;
};

}  // namespace hostkit
