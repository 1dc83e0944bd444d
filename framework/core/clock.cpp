#include "framework/core/clock.h"

#include <utility>

namespace hostkit {

void Clock::wake_after(Duration, std::move_only_function<void()> wake) {
  // A clock that keeps no waits is never asked; waking at once is the harmless answer.
  if (wake) wake();
}

std::int64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t ManualClock::now_ms() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::wake_after(Duration duration, std::move_only_function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    if (duration.count() > 0) {
      waits_.push_back({now_ + duration.count(), std::move(wake)});
      changed_.notify_all();
      return;
    }
  }
  wake();
}

void ManualClock::advance(Duration duration) {
  std::vector<Wait> due;
  {
    std::lock_guard lock(mutex_);
    now_ += duration.count();
    std::vector<Wait> pending;
    for (Wait& wait : waits_) {
      (wait.deadline <= now_ ? due : pending).push_back(std::move(wait));
    }
    waits_ = std::move(pending);
    changed_.notify_all();
  }
  // Woken outside the lock: a waker may start the next wait at once.
  for (Wait& wait : due)
    wait.wake();
}

int ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(waits_.size());
}

bool ManualClock::wait_for_sleepers(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return static_cast<int>(waits_.size()) >= count; });
}

}  // namespace hostkit
