#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace hostkit {

// Threads for work that blocks (a system call that waits, a plugin's slow operation). A job
// never queues behind a busy thread: when no thread is idle, a new one starts. Idle threads
// linger a while for the next job and then end. Stopping drops the queued jobs and does not
// wait for the running ones: a thread still blocked then ends on its own when its job returns.
class ElasticPool {
 public:
  explicit ElasticPool(std::chrono::milliseconds linger = std::chrono::seconds(10));
  ~ElasticPool();
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  // Runs the job on an idle thread or a new one; dropped once the pool has stopped.
  void submit(std::move_only_function<void()> job);
  void stop();

  // Shared by the pool and its threads, which may outlive it.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace hostkit
