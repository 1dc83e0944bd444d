/*
 * Checks that a ProtocolResponder delivers at most one response, can be moved to another thread,
 * and frees its callback when dropped unanswered. Each test passes in a callback that records
 * delivery in local variables.
 */
#include "webview/protocol_responder.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace webview {
namespace {

TEST(ProtocolResponder, AnswersOnceFromAnyThread) {
  int deliveries = 0;
  std::uint16_t status = 0;
  ProtocolResponder responder([&](HttpResponse response) {
    ++deliveries;
    status = response.status;
  });
  EXPECT_TRUE(responder.can_respond());
  // Moving the responder into the lambda makes the worker its sole owner.
  std::thread worker([r = std::move(responder)]() mutable {
    HttpResponse response;
    response.status = 404;
    r.respond(std::move(response));
    EXPECT_FALSE(r.can_respond());
    r.respond(HttpResponse{});  // a second answer goes nowhere
  });
  // The join must come before the checks, since deliveries and status are plain variables written
  // on the worker thread.
  worker.join();
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(status, 404);
}

TEST(ProtocolResponder, DroppedUnansweredReleasesWithoutDelivering) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  bool delivered = false;
  {
    // The callback takes over the only strong reference to held, so watch can expire only once the
    // responder has destroyed the callback.
    ProtocolResponder responder(
        [held = std::move(held), &delivered](HttpResponse) { delivered = true; });
  }
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(watch.expired());
}

TEST(ProtocolResponder, FreeFunctionConsumesTheResponder) {
  int deliveries = 0;
  respond_to_protocol_request(ProtocolResponder([&](HttpResponse) { ++deliveries; }),
                              HttpResponse{});
  EXPECT_EQ(deliveries, 1);
  respond_to_protocol_request(ProtocolResponder{}, HttpResponse{});  // empty: nothing happens
}

}  // namespace
}  // namespace webview
