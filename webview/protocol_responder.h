#pragma once

#include <functional>
#include <utility>

#include "webview/http_message.h"

namespace webview {

// One-shot answer channel of one local-protocol request. The backend that made the request
// supplies the delivery: it may be called on any thread, and the backend carries the answer to
// its user-interface thread itself. The responder can be moved to any thread; dropping it
// unanswered releases what the delivery holds and leaves the request without an answer.
class ProtocolResponder {
 public:
  using Delivery = std::move_only_function<void(HttpResponse)>;

  ProtocolResponder() = default;
  explicit ProtocolResponder(Delivery delivery) : delivery_(std::move(delivery)) {}

  ProtocolResponder(ProtocolResponder&&) noexcept = default;
  ProtocolResponder& operator=(ProtocolResponder&&) noexcept = default;
  ProtocolResponder(const ProtocolResponder&) = delete;
  ProtocolResponder& operator=(const ProtocolResponder&) = delete;

  // True while an answer can still be given.
  bool can_respond() const { return static_cast<bool>(delivery_); }

  // Gives the answer; a second call, or a call on an empty responder, does nothing.
  void respond(HttpResponse response) {
    if (!delivery_) return;
    Delivery delivery = std::move(delivery_);
    delivery_ = nullptr;
    delivery(std::move(response));
  }

 private:
  Delivery delivery_;
};

inline void respond_to_protocol_request(ProtocolResponder responder, HttpResponse response) {
  responder.respond(std::move(response));
}

}  // namespace webview
