/*
 * Checks that a guard destroyed by a passing exception marks its lock, and that taking a marked
 * lock then throws. On the read-write lock a write guard does this and a read guard does not; on
 * the mutex the guard from lock() does. Tests that fail on a worker thread join it first, so the
 * mark is set before they look.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "base/poisonable_lock.h"

namespace {

// Fails the way an operation fails: by throwing while it holds the guard.
template <typename Lock>
void fail_while_writing(Lock& lock) {
  try {
    // The guard lives inside the try block, so unwinding destroys it before the handler runs; that
    // is the moment the lock is marked.
    auto guard = lock.write();
    *guard = "half";
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
}

TEST(PoisonableRwLock, WriteGuardLeftByExceptionMarksTheLockForEveryone) {
  base::PoisonableRwLock<std::string> lock{"start"};
  std::thread worker([&] { fail_while_writing(lock); });
  worker.join();
  EXPECT_TRUE(lock.poisoned());
  EXPECT_THROW(lock.read(), base::PoisonedLock);
  EXPECT_THROW(lock.write(), base::PoisonedLock);
  // The mark is a fatal error like any other.
  EXPECT_THROW(lock.read(), base::FatalError);
}

TEST(PoisonableRwLock, ReadGuardNeverMarks) {
  base::PoisonableRwLock<int> lock{7};
  try {
    auto guard = lock.read();
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.poisoned());
  EXPECT_EQ(*lock.read(), 7);
}

TEST(PoisonableRwLock, NormalWritesAndReadersAcrossThreads) {
  base::PoisonableRwLock<int> lock{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // The guard is taken anew for each step, so the threads interleave; 4 threads with 1000
        // steps give 4000, and a lost update would give less.
        auto guard = lock.write();
        *guard += 1;
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_FALSE(lock.poisoned());
  EXPECT_EQ(*lock.read(), 4000);
}

TEST(PoisonableRwLock, ExceptionCaughtInsideTheGuardScopeDoesNotMark) {
  base::PoisonableRwLock<int> lock{1};
  {
    auto guard = lock.write();
    // The exception ends before the guard does, so the guard is released in the normal way.
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
    }
    *guard = 2;
  }
  EXPECT_EQ(*lock.read(), 2);
}

TEST(PoisonableMutex, AnyGuardLeftByExceptionMarks) {
  base::PoisonableMutex<std::string> mutex{"log"};
  std::thread worker([&] {
    try {
      auto guard = mutex.lock();
      throw std::runtime_error("write failed");
    } catch (const std::runtime_error&) {
    }
  });
  worker.join();
  EXPECT_TRUE(mutex.poisoned());
  EXPECT_THROW(mutex.lock(), base::PoisonedLock);
  // The log writer's path: carry on without the value.
  EXPECT_FALSE(mutex.try_lock_unpoisoned().has_value());
}

TEST(PoisonableMutex, TryLockUnpoisonedGivesTheValueWhileUnmarked) {
  base::PoisonableMutex<int> mutex{5};
  {
    // The inner scope releases the guard before lock() takes the mutex again on this thread.
    auto guard = mutex.try_lock_unpoisoned();
    ASSERT_TRUE(guard.has_value());
    **guard = 6;
  }
  EXPECT_EQ(*mutex.lock(), 6);
  EXPECT_FALSE(mutex.poisoned());
}

}  // namespace
