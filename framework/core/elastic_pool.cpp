#include "framework/core/elastic_pool.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "base/stderr_line.h"

namespace hostkit {

struct ElasticPool::State {
  std::mutex mutex;
  std::condition_variable work;
  std::deque<std::move_only_function<void()>> jobs;
  std::size_t idle = 0;
  bool stopped = false;
  std::chrono::milliseconds linger;
};

namespace {

void run_job(std::move_only_function<void()>& job) {
  try {
    job();
  } catch (...) {
    // A job reports its own failures; one that throws anyway must not end the thread.
    base::write_stderr_line("a blocking job failed");
  }
}

// One thread of the pool: jobs until it has idled for the linger time or the pool stopped.
// It holds the state itself, so a stopped pool's object may be gone while it still runs.
void serve(const std::shared_ptr<ElasticPool::State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (!state->jobs.empty()) {
      auto job = std::move(state->jobs.front());
      state->jobs.pop_front();
      lock.unlock();
      run_job(job);
      job = nullptr;  // what the job holds is released before the thread waits again
      lock.lock();
      continue;
    }
    if (state->stopped) return;
    ++state->idle;
    const bool woken = state->work.wait_for(lock, state->linger,
                                            [&] { return state->stopped || !state->jobs.empty(); });
    --state->idle;
    if (!woken) return;
  }
}

}  // namespace

ElasticPool::ElasticPool(std::chrono::milliseconds linger) : state_(std::make_shared<State>()) {
  state_->linger = linger;
}

ElasticPool::~ElasticPool() {
  stop();
}

void ElasticPool::submit(std::move_only_function<void()> job) {
  std::unique_lock lock(state_->mutex);
  if (state_->stopped) return;  // the job is dropped when this function returns
  state_->jobs.push_back(std::move(job));
  if (state_->idle >= state_->jobs.size()) {
    state_->work.notify_one();
    return;
  }
  lock.unlock();
  std::thread([state = state_] { serve(state); }).detach();
}

void ElasticPool::stop() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    dropped.swap(state_->jobs);
    state_->work.notify_all();
  }
}

}  // namespace hostkit
