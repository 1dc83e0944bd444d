#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "base/fatal.h"

namespace base {

// Thrown when a lock is taken after an earlier holder failed while holding it.
struct PoisonedLock : FatalError {
  PoisonedLock() : FatalError("lock poisoned by an earlier failure") {}
};

namespace detail {

// Records whether the guard's scope is being left by an exception.
class UnwindDetector {
 public:
  UnwindDetector() : entry_(std::uncaught_exceptions()) {}
  bool unwinding() const { return std::uncaught_exceptions() > entry_; }

 private:
  int entry_;
};

}  // namespace detail

// A reader-writer lock around a value. A write guard left by an exception marks the lock,
// and every later attempt to take it, for reading or writing, throws PoisonedLock. A read
// guard never marks: a reader cannot have left the value half-changed. Nothing clears it.
template <typename T>
class PoisonableRwLock {
 public:
  class ReadGuard {
   public:
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

   private:
    friend class PoisonableRwLock;
    ReadGuard(std::shared_lock<std::shared_mutex> lock, const T* value)
        : lock_(std::move(lock)), value_(value) {}
    std::shared_lock<std::shared_mutex> lock_;
    const T* value_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (unwind_.unwinding()) owner_->poisoned_.store(true, std::memory_order_release);
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonableRwLock;
    WriteGuard(PoisonableRwLock* owner, std::unique_lock<std::shared_mutex> lock)
        : owner_(owner), lock_(std::move(lock)) {}
    PoisonableRwLock* owner_;
    std::unique_lock<std::shared_mutex> lock_;
    detail::UnwindDetector unwind_;
  };

  PoisonableRwLock() = default;
  explicit PoisonableRwLock(T value) : value_(std::move(value)) {}

  ReadGuard read() const {
    std::shared_lock lock(mutex_);
    if (poisoned()) throw PoisonedLock();
    return ReadGuard(std::move(lock), &value_);
  }

  WriteGuard write() {
    std::unique_lock lock(mutex_);
    if (poisoned()) throw PoisonedLock();
    return WriteGuard(this, std::move(lock));
  }

  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

// A mutex around a value. Any guard left by an exception marks it; lock() on a marked
// mutex throws PoisonedLock, while try_lock_unpoisoned() answers nothing, for the one
// caller that carries on without the value.
template <typename T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ != nullptr && unwind_.unwinding()) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonableMutex;
    Guard(PoisonableMutex* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)) {}
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    detail::UnwindDetector unwind_;
  };

  PoisonableMutex() = default;
  explicit PoisonableMutex(T value) : value_(std::move(value)) {}

  Guard lock() {
    std::unique_lock lock(mutex_);
    if (poisoned()) throw PoisonedLock();
    return Guard(this, std::move(lock));
  }

  std::optional<Guard> try_lock_unpoisoned() {
    std::unique_lock lock(mutex_);
    if (poisoned()) return std::nullopt;
    return Guard(this, std::move(lock));
  }

  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace base
