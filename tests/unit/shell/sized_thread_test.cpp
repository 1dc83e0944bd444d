/*
 * Runs a body on a thread with a requested stack size, and checks that it has finished when the
 * call returns, or never ran if the thread couldn't start.
 */
#include <gtest/gtest.h>

#include <thread>

#include "src/platform/sized_thread.h"

namespace kivo::platform {
namespace {

TEST(SizedThread, RunsTheBodyOnAnotherThreadAndWaitsForIt) {
  std::thread::id body_thread;
  int depth = 0;
  auto started = run_on_sized_thread(8 * 1024 * 1024, "test-thread", [&]() noexcept {
    body_thread = std::this_thread::get_id();
    // Touches more stack than a default thread of some platforms offers.
    volatile char buffer[4 * 1024 * 1024];
    // volatile keeps the writes at both ends of the 4 MiB buffer, which has to fit in the 8 MiB
    // stack asked for.
    buffer[0] = 1;
    buffer[sizeof(buffer) - 1] = 2;
    depth = buffer[0] + buffer[sizeof(buffer) - 1];
  });
  ASSERT_TRUE(started) << started.error();
  // The body's variables are read without a lock, which relies on the thread having ended by now.
  EXPECT_NE(body_thread, std::this_thread::get_id());
  EXPECT_EQ(depth, 3);
}

TEST(SizedThread, AnImpossibleStackIsAFailureToStart) {
  bool ran = false;
  auto started =
      run_on_sized_thread(static_cast<std::size_t>(-1) / 2, "huge", [&]() noexcept { ran = true; });
  EXPECT_FALSE(started);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kivo::platform
