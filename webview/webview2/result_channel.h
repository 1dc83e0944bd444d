#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace webview::webview2 {

// A one-shot channel for one outcome. Both ends may live on any thread; the receiving end is
// only polled. When the sending end goes away without sending (a completion handler that the
// engine released without calling it), the waiting thread is woken with a null message so
// that its wait notices the loss instead of waiting forever.
template <typename T>
class ResultChannel {
  struct State {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
    DWORD receiver_thread = GetCurrentThreadId();
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() {
      if (!state_) return;
      DWORD thread = 0;
      {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
        if (!state_->value && !state_->receiver_gone) thread = state_->receiver_thread;
      }
      if (thread) PostThreadMessageW(thread, WM_NULL, 0, 0);
    }
    // Hands the value over; gives it back when the receiving end is gone.
    std::optional<T> send(T value) {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone) return std::optional<T>(std::move(value));
      state_->value = std::move(value);
      return std::nullopt;
    }

   private:
    std::shared_ptr<State> state_;
  };

  enum class Poll { Empty, Ready, Disconnected };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
    }
    Poll poll(std::optional<T>& out) {
      std::lock_guard lock(state_->mutex);
      if (state_->value) {
        out = std::move(state_->value);
        state_->value.reset();
        return Poll::Ready;
      }
      return state_->sender_gone ? Poll::Disconnected : Poll::Empty;
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace webview::webview2
