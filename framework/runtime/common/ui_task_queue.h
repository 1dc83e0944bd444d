#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace hostkit::runtime {

// The user-interface thread's task queue and the life of its loop, the same for every runtime.
// Tasks posted from any thread run in order on the loop's thread; the first exit request is
// kept; once the loop has ended, queued and later tasks are dropped, so whoever waits on one
// sees it was never run. The runtime only wakes its own loop up when told to.
class UiTaskQueue {
 public:
  struct Posted {
    bool queued = false;  // false once the loop has ended: the task was dropped
    bool wake = false;    // the first task since the queue was last found empty
  };

  // The calling thread becomes the loop's; true when tasks were queued before.
  bool enter_loop();
  // No thread is the loop's any more.
  void leave_loop();
  bool is_loop_thread() const;

  Posted post(std::move_only_function<void()> task);
  // Runs the tasks queued when it starts, each behind the callback firewall, so that a task
  // that posts another cannot keep the loop's other work waiting. True when tasks are left
  // (the wake stays pending); false when the queue was found empty.
  bool run_queued(std::string_view runtime);
  // Blocks until a task is queued or the exit is requested; for a loop of its own.
  void wait_for_work();

  // Keeps the first exit code; true for the first request.
  bool request_exit(int code);
  bool exit_requested() const;
  int exit_code() const;

  // The loop has ended: the queued tasks are dropped now and later ones when posted. True for
  // the first call only.
  bool end_loop();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::move_only_function<void()>> tasks_;
  bool wake_pending_ = false;
  bool loop_ended_ = false;
  std::optional<int> exit_code_;
  std::thread::id loop_thread_;
};

}  // namespace hostkit::runtime
