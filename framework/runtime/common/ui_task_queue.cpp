/*
 * Hands tasks from posting threads to the loop's thread under one mutex, which is released while a
 * task runs so that the task can post in turn. The pending-wake flag, set by a post and recomputed
 * after a run, limits a burst of posts to one wake. An exit request only records its code; tasks
 * are still accepted until the loop is ended.
 */
#include "framework/runtime/common/ui_task_queue.h"

#include <utility>

#include "base/callback_firewall.h"

namespace hostkit::runtime {

bool UiTaskQueue::enter_loop() {
  std::lock_guard lock(mutex_);
  loop_thread_ = std::this_thread::get_id();
  return !tasks_.empty();
}

void UiTaskQueue::leave_loop() {
  std::lock_guard lock(mutex_);
  loop_thread_ = {};
}

bool UiTaskQueue::is_loop_thread() const {
  std::lock_guard lock(mutex_);
  return loop_thread_ == std::this_thread::get_id();
}

UiTaskQueue::Posted UiTaskQueue::post(std::move_only_function<void()> task) {
  std::lock_guard lock(mutex_);
  if (loop_ended_) return {};
  tasks_.push_back(std::move(task));
  changed_.notify_all();
  // Of three posts in a row, only the first finds the flag false and returns `wake` true.
  return Posted{true, !std::exchange(wake_pending_, true)};
}

bool UiTaskQueue::run_queued(std::string_view runtime) {
  std::size_t budget = 0;
  {
    std::lock_guard lock(mutex_);
    budget = tasks_.size();
  }
  for (; budget > 0; --budget) {
    std::move_only_function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // Tested again before each task, because the one before it may have ended the loop.
      if (tasks_.empty() || loop_ended_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    base::callback_firewall(runtime, "posted task", task);
  }
  std::lock_guard lock(mutex_);
  // While this stays true, new posts ask for no wake, so the caller must act on the result to get
  // the remaining tasks run.
  wake_pending_ = !tasks_.empty() && !loop_ended_;
  return wake_pending_;
}

void UiTaskQueue::wait_for_work() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return exit_code_.has_value() || !tasks_.empty(); });
}

bool UiTaskQueue::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (exit_code_) return false;
  exit_code_ = code;
  changed_.notify_all();
  return true;
}

bool UiTaskQueue::exit_requested() const {
  std::lock_guard lock(mutex_);
  return exit_code_.has_value();
}

int UiTaskQueue::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_.value_or(0);
}

bool UiTaskQueue::end_loop() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (loop_ended_) return false;
    loop_ended_ = true;
    wake_pending_ = false;
    dropped.swap(tasks_);
  }
  // Released outside the lock: a dropped task may hold what posts again.
  dropped.clear();
  return true;
}

}  // namespace hostkit::runtime
