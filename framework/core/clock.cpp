#include "framework/core/clock.h"

namespace hostkit {

std::int64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(Duration duration) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, duration, [&] { return interrupted_; });
}

void SystemClock::interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  wake_.notify_all();
}

std::int64_t ManualClock::now_ms() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::sleep(Duration duration) {
  std::unique_lock lock(mutex_);
  const std::int64_t deadline = now_ + duration.count();
  ++sleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return interrupted_ || now_ >= deadline; });
  --sleepers_;
  changed_.notify_all();
}

void ManualClock::interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  changed_.notify_all();
}

void ManualClock::advance(Duration duration) {
  std::lock_guard lock(mutex_);
  now_ += duration.count();
  changed_.notify_all();
}

int ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

bool ManualClock::wait_for_sleepers(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return sleepers_ >= count; });
}

}  // namespace hostkit
