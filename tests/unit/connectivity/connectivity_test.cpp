/*
 * Tests how connectivity results are recorded and announced, how the watch loop paces its probes
 * and how checks on demand take the same path. The fixture joins the state, the run time and a
 * recording emitter in one context; a test feeds a result in, directly or through a probe, and
 * then reads the recorded events. The loop's waits follow a manual clock, while sockets and
 * request time-outs run in real time against loopback servers. A test therefore waits until the
 * loop is asleep before it moves the clock.
 */
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework/core/async_runtime.h"
#include "framework/core/clock.h"
#include "src/connectivity/check_server_reachable.h"
#include "src/connectivity/connectivity_status.h"
#include "src/connectivity/connectivity_watch_loop.h"
#include "src/connectivity/set_connectivity.h"
#include "src/state/config_state.h"
#include "tests/support/run_task.h"
#include "tests/unit/connectivity/loopback_http_server.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using test::LoopbackHttpServer;
using test::SeenRequest;

// The odd 123 ms would be lost if a time stamp were cut to whole seconds, and the comparisons
// would then fail.
constexpr std::int64_t START_MS = 1'700'000'000'123;

struct Emission {
  std::string event;
  json payload;
};

// A `ConfigState`, a run time on a manual clock and an emitter that records what it is given.
class Connectivity : public ::testing::Test {
 protected:
  // Stops the run time while the members still exist. The mutex and the event list are declared
  // last and so destroyed first; a task still running then would emit into them after their end.
  ~Connectivity() override { runtime.shutdown(); }

  // Returns a copy made under the lock, because workers may append while the test reads. Two calls
  // in a row can thus see different lists.
  std::vector<Emission> emissions() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  void set_server_url(std::string url) { state.config.write()->server_url = std::move(url); }

  // Polls a condition that another thread makes true.
  template <typename Condition>
  static bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
    // The limit counts real time, since the manual clock stands still until a test moves it. The
    // condition is tried before the limit is looked at, so it runs at least once.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Shared with the run time, so advancing it here ends the sleeps of tasks there.
  std::shared_ptr<hostkit::ManualClock> clock = std::make_shared<hostkit::ManualClock>(START_MS);
  hostkit::AsyncRuntime runtime{{.workers = 3, .clock = clock}};
  ConfigState state{false};
  // What the emitter returns; a test replaces it to make emissions fail. It is called with the
  // mutex held, so a replacement must not call emissions(), which would lock the same mutex again.
  std::function<std::expected<void, std::string>()> emit_outcome = [] {
    return std::expected<void, std::string>{};
  };
  ConnectivityContext context{state, runtime, [this](std::string_view event, const json& payload) {
                                std::lock_guard lock(mutex_);
                                // Recorded before the outcome is asked for, so an emission that
                                // fails or throws still counts as an attempt.
                                emitted_.push_back({std::string(event), payload});
                                return emit_outcome();
                              }};

 private:
  mutable std::mutex mutex_;
  std::vector<Emission> emitted_;
};

// Builds the expected payload with the same conversion as the code under test; the literal JSON
// texts in the tests pin down the conversion itself.
json status_json(bool reachable, std::int64_t at, std::optional<std::string> error) {
  return to_json(ConnectivityStatus{reachable, static_cast<std::uint64_t>(at), error});
}

TEST(ConnectivityStatusJson, IsCompactWithKeysInOrder) {
  // Compares the dumped text, which also shows key order and spacing.
  EXPECT_EQ(to_json({false, 5, "down"}).dump(),
            R"({"reachable":false,"checked_at_ms":5,"error":"down"})");
  EXPECT_EQ(to_json({true, 1'700'000'000'123, std::nullopt}).dump(),
            R"({"reachable":true,"checked_at_ms":1700000000123,"error":null})");
  // A time before the epoch becomes 0; a plain cast of -1 to 64 unsigned bits would give
  // 18446744073709551615.
  EXPECT_EQ(checked_at_ms_from(-1), 0u);
  EXPECT_EQ(checked_at_ms_from(42), 42u);
}

TEST_F(Connectivity, FirstResultEmitsWhateverItsOutcome) {
  // There is no earlier result to compare with, so even an unreachable one counts as a change.
  set_connectivity(context, false, "refused");
  ASSERT_EQ(emissions().size(), 1u);
  EXPECT_EQ(emissions()[0].event, "kivo://connectivity-changed");
  EXPECT_EQ(emissions()[0].payload.dump(),
            R"({"reachable":false,"checked_at_ms":1700000000123,"error":"refused"})");
  EXPECT_EQ(*state.last_reachable.read(), false);
}

TEST_F(Connectivity, EmitsOnlyWhenReachabilityChanges) {
  set_connectivity(context, true, std::nullopt);
  clock->advance(1000ms);
  set_connectivity(context, false, "first text");
  clock->advance(1000ms);
  // Reachability stays false here and only the text and time differ, which is not enough for an
  // event. The three events therefore carry the offsets 0, 1000 and 3000 ms, with none at 2000.
  set_connectivity(context, false, "second text");
  set_connectivity(context, false, "second text");
  clock->advance(1000ms);
  set_connectivity(context, true, std::nullopt);
  set_connectivity(context, true, std::nullopt);

  const auto seen = emissions();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].payload, status_json(true, START_MS, std::nullopt));
  EXPECT_EQ(seen[1].payload, status_json(false, START_MS + 1000, "first text"));
  EXPECT_EQ(seen[2].payload, status_json(true, START_MS + 3000, std::nullopt));
  EXPECT_TRUE(seen[2].payload["error"].is_null());
}

TEST_F(Connectivity, AFailedEmissionIsIgnoredAndNotRepeated) {
  // The two ways an emitter can fail: by returning an error and by throwing.
  const std::vector<std::function<std::expected<void, std::string>()>> failures = {
      [] { return std::expected<void, std::string>(std::unexpected("no web view")); },
      []() -> std::expected<void, std::string> { throw std::runtime_error("window gone"); },
  };
  // Flipped after each round, so the first call of a round is a change (nothing to false, then
  // false to true) and the second is a repeat. One more event per round shows that the failed one
  // was not tried again.
  bool reachable = false;
  for (const auto& failure : failures) {
    emit_outcome = failure;
    const std::size_t before = emissions().size();
    set_connectivity(context, reachable, std::nullopt);
    set_connectivity(context, reachable, std::nullopt);
    EXPECT_EQ(emissions().size(), before + 1);
    EXPECT_EQ(*state.last_reachable.read(), reachable);
    // An exception that leaves the emitter must not mark the recorded state as poisoned.
    EXPECT_FALSE(state.last_reachable.poisoned());
    reachable = !reachable;
  }
}

TEST_F(Connectivity, ConcurrentResultsEmitOnceForOneChange) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The texts differ but the reachability is the same, so whichever thread comes first emits and
    // the other seven find nothing changed. This holds only if comparing with the last result and
    // storing the new one are a single step.
    threads.emplace_back(
        [&, i] { set_connectivity(context, false, "probe " + std::to_string(i)); });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(emissions().size(), 1u);
}

TEST_F(Connectivity, MonitorWaitsFifteenSecondsAfterReachableAndThreeAfterUnreachable) {
  LoopbackHttpServer up([](const SeenRequest&) { return test::answer(200); });
  LoopbackHttpServer down([](const SeenRequest&) { return test::close_without_answer(); });
  set_server_url(up.url());
  // The probes fall at 0, 15, 30, 33 and 36 s of the manual clock: two reachable results, two
  // unreachable ones and a reachable one. Only the probes at 0, 30 and 36 s change the
  // reachability, hence three events.
  runtime.spawn(connectivity_watch_loop(context));

  // The first probe runs at once.
  ASSERT_TRUE(clock->wait_for_sleepers(1, 10s));
  EXPECT_EQ(up.count("HEAD"), 1);
  ASSERT_EQ(emissions().size(), 1u);
  EXPECT_EQ(emissions()[0].payload, status_json(true, START_MS, std::nullopt));

  clock->advance(14'999ms);
  // A real pause, so that a probe started too early has time to reach the server and be counted.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(up.count("HEAD"), 1) << "probed before 15 s had passed";
  clock->advance(1ms);
  ASSERT_TRUE(eventually([&] { return up.count("HEAD") == 2; }));
  // The loop must be asleep again before the clock moves. A sleep that began after the move would
  // count from the later time and end later than the test expects.
  ASSERT_TRUE(clock->wait_for_sleepers(1, 10s));
  EXPECT_EQ(emissions().size(), 1u);

  // A new address set while the monitor sleeps is probed at the next cycle.
  set_server_url(down.url());
  clock->advance(15'000ms);
  // A closed HEAD is followed by a GET, so the GET is the last request of a failing probe and
  // shows that both were sent.
  ASSERT_TRUE(eventually([&] { return down.count("GET") == 1; }));
  ASSERT_TRUE(clock->wait_for_sleepers(1, 10s));
  EXPECT_EQ(up.count("HEAD"), 2);
  ASSERT_EQ(emissions().size(), 2u);
  EXPECT_EQ(emissions()[1].payload["reachable"], false);
  EXPECT_EQ(emissions()[1].payload["checked_at_ms"], START_MS + 30'000);
  // The combined text tells that the GET was tried as well; its wording after the prefix comes
  // from the client and is not compared.
  EXPECT_TRUE(emissions()[1].payload["error"].get<std::string>().starts_with("HEAD failed: "));

  clock->advance(2'999ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(down.count("HEAD"), 1) << "probed before 3 s had passed";
  clock->advance(1ms);
  ASSERT_TRUE(eventually([&] { return down.count("GET") == 2; }));
  ASSERT_TRUE(clock->wait_for_sleepers(1, 10s));
  EXPECT_EQ(emissions().size(), 2u) << "an unchanged reachability emitted again";

  // Back to a reachable server: one event with a null error, then the long wait again.
  set_server_url(up.url());
  clock->advance(3'000ms);
  ASSERT_TRUE(eventually([&] { return up.count("HEAD") == 3; }));
  ASSERT_TRUE(clock->wait_for_sleepers(1, 10s));
  ASSERT_EQ(emissions().size(), 3u);
  EXPECT_EQ(emissions()[2].payload, status_json(true, START_MS + 36'000, std::nullopt));
  // Three seconds would be enough after an unreachable result; no new request shows that the
  // reachable one brought back the long wait.
  clock->advance(3'000ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(up.count("HEAD"), 3) << "waited 3 s after a reachable result";
}

TEST_F(Connectivity, MonitorKeepsGoingAfterAFailedProbe) {
  // Refused for its scheme before any connection is made, so this probe fails without a server.
  set_server_url("ftp://127.0.0.1/");
  runtime.spawn(connectivity_watch_loop(context));
  ASSERT_TRUE(clock->wait_for_sleepers(1, 10s));
  ASSERT_EQ(emissions().size(), 1u);
  EXPECT_EQ(emissions()[0].payload["error"], "URL must use http or https");

  LoopbackHttpServer up([](const SeenRequest&) { return test::answer(200); });
  set_server_url(up.url());
  // The failed probe counts as unreachable, so the short wait applies.
  clock->advance(3'000ms);
  // Waits for the event and not for the request: the server counts a request before the client has
  // its answer and the result is recorded.
  ASSERT_TRUE(eventually([&] { return emissions().size() == 2; }));
  EXPECT_EQ(emissions()[1].payload["reachable"], true);
}

// The monitor as the program starts it: the first probe waits for the start page's own. The
// manual clock moves in steps, each followed by a pause in which the monitor takes its turn.
class MonitorStart : public Connectivity {
 protected:
  void start() {
    // The context is a parameter and not a capture: parameters are kept in the coroutine's own
    // frame, while captures would vanish with this temporary lambda at the first suspension.
    runtime.spawn([](ConnectivityContext monitored) -> hostkit::Task<void> {
      // A copy for the first wait, as the original is still needed by the loop that follows.
      ConnectivityContext first = monitored;
      co_await await_first_probe(std::move(first));
      co_await connectivity_watch_loop(std::move(monitored));
    }(context));
    // Returns once the monitor sleeps on the clock, so the first step is not made before there is
    // a sleep to end.
    ASSERT_TRUE(clock->wait_for_sleepers(1, 10s));
  }
  void step(std::chrono::milliseconds time) {
    clock->advance(time);
    // Advancing only wakes the monitor; the real pause lets a worker run it to its next sleep
    // before the clock moves again.
    std::this_thread::sleep_for(200ms);
  }

  // The start page checks a little into the grace; the monitor then waits as after a probe of
  // its own with that result, and probes when that wait ends.
  void expect_page_check_stands_for_the_first_probe(bool reachable) {
    LoopbackHttpServer server([&](const SeenRequest&) {
      return reachable ? test::answer(200) : test::close_without_answer();
    });
    set_server_url(server.url());
    start();
    for (int i = 0; i < 4; ++i)
      step(FIRST_PROBE_POLL);
    EXPECT_EQ(server.count("HEAD"), 0) << "the monitor probed while the page was about to";
    // The page's check is a task: it runs on the run time and is waited for to its end.
    const auto answer = testing::run_task(runtime, check_server_reachable(context));
    EXPECT_EQ(answer.has_value(), reachable);
    ASSERT_EQ(server.count("HEAD"), 1);
    // One more poll lets the monitor notice the result, and its wait counts from there. With four
    // polls before the check, the next probe is due five polls plus the full wait after the start.
    step(FIRST_PROBE_POLL);
    // Stops one millisecond short of the wait, so the next advance of 1 ms marks its exact end.
    step((reachable ? WAIT_AFTER_REACHABLE : WAIT_AFTER_UNREACHABLE) - 1ms);
    EXPECT_EQ(server.count("HEAD"), 1) << "probed before the wait after the page's check ended";
    clock->advance(1ms);
    EXPECT_TRUE(eventually([&] { return server.count("HEAD") == 2; }));
  }
};

TEST_F(MonitorStart, AReachableCheckOfThePageStandsForTheFirstProbe) {
  expect_page_check_stands_for_the_first_probe(true);
}

TEST_F(MonitorStart, AnUnreachableCheckOfThePageStandsForTheFirstProbe) {
  expect_page_check_stands_for_the_first_probe(false);
}

TEST_F(MonitorStart, WithoutACheckTheMonitorProbesWhenTheGraceEnds) {
  LoopbackHttpServer up([](const SeenRequest&) { return test::answer(200); });
  set_server_url(up.url());
  start();
  // Stops one poll before the grace ends; the advance below then reaches its end exactly.
  step(FIRST_PROBE_GRACE - FIRST_PROBE_POLL);
  EXPECT_EQ(up.count("HEAD"), 0);
  clock->advance(FIRST_PROBE_POLL);
  ASSERT_TRUE(eventually([&] { return up.count("HEAD") == 1; }));
  // The event follows the server's answer, so it may come a little after the request was counted.
  ASSERT_TRUE(eventually([&] { return emissions().size() == 1; }));
  EXPECT_EQ(emissions()[0].payload["reachable"], true);
}

TEST_F(Connectivity, CheckAnswersNothingWhenReachableAndTheErrorOtherwise) {
  // A 503 is still an answer, and any answer makes the server reachable.
  LoopbackHttpServer up([](const SeenRequest&) { return test::answer(503); });
  set_server_url(up.url());
  EXPECT_TRUE(testing::run_task(runtime, check_server_reachable(context)).has_value());

  set_server_url("ftp://127.0.0.1/");
  const auto answer = testing::run_task(runtime, check_server_reachable(context));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "URL must use http or https");

  // The command records its results like the monitor does.
  const auto seen = emissions();
  // The results differ, true and then false, so both are events.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].payload["reachable"], true);
  EXPECT_EQ(seen[1].payload["error"], "URL must use http or https");
}

TEST_F(Connectivity, TwoChecksInQuickSuccessionAreBothAnswered) {
  LoopbackHttpServer up([](const SeenRequest&) { return test::answer(200); });
  set_server_url(up.url());
  auto first_answer = testing::start_task(runtime, check_server_reachable(context));
  auto second_answer = testing::start_task(runtime, check_server_reachable(context));
  ASSERT_EQ(first_answer.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(second_answer.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(first_answer.get().has_value());
  EXPECT_TRUE(second_answer.get().has_value());
  // Two requests show that the second check was not merged with the first. They agree on the
  // result, so only the first one recorded is an event.
  EXPECT_EQ(up.count("HEAD"), 2);
  EXPECT_EQ(emissions().size(), 1u);
}

// Checks that wait for a silent server hold no worker: with three workers, fifty checks are in
// flight together and all end at the one time-out, not three at a time.
TEST_F(Connectivity, FiftyChecksOfASilentServerAllEndAtOneTimeOut) {
  LoopbackHttpServer silent([](const SeenRequest&) { return test::never_answer(); });
  // Set before the checks start, since they take the address from the shared state.
  set_server_url(silent.url());
  constexpr int CHECKS = 50;
  // Real time, because the client's time-out does not follow the manual clock.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::future<std::expected<void, std::string>>> answers;
  for (int i = 0; i < CHECKS; ++i) {
    answers.push_back(testing::start_task(runtime, check_server_reachable(context)));
  }
  // Every request reached the server before the first one could have timed out.
  EXPECT_TRUE(eventually([&] { return silent.count("HEAD") == CHECKS; }, 3500ms))
      << silent.count("HEAD") << " of " << CHECKS << " requests arrived";
  for (auto& answer : answers) {
    // The 20 s only keep a hung check from blocking the test; the bound on the total time below is
    // the real measure.
    ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
    const auto result = answer.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("timed out"), std::string::npos) << result.error();
  }
  // One time-out (4 s) and a margin; a second round would have ended after 8 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
  // A HEAD that timed out is not followed by a GET, which would wait for a second time-out.
  EXPECT_EQ(silent.count("GET"), 0);
  // Fifty equal results make one change, from no result to unreachable.
  EXPECT_EQ(emissions().size(), 1u);
}

// Shutting down abandons the checks in flight instead of waiting for their time-outs.
TEST_F(Connectivity, ShutdownAbandonsChecksInFlight) {
  LoopbackHttpServer silent([](const SeenRequest&) { return test::never_answer(); });
  set_server_url(silent.url());
  std::vector<std::future<std::expected<void, std::string>>> answers;
  for (int i = 0; i < 5; ++i) {
    answers.push_back(testing::start_task(runtime, check_server_reachable(context)));
  }
  runtime.spawn(connectivity_watch_loop(context));
  // Five checks and the monitor's first probe make six requests. Waiting for them ensures that the
  // shutdown meets requests in flight and not tasks that have yet to begin.
  ASSERT_TRUE(eventually([&] { return silent.count("HEAD") == 6; }));
  const auto start = std::chrono::steady_clock::now();
  // The fixture's destructor calls this again, so a second shutdown has to be harmless.
  runtime.shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  for (auto& answer : answers) {
    // The task was destroyed without an answer: its promise is broken.
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_THROW(answer.get(), std::future_error);
  }
  // An abandoned check is not an unreachable server, so nothing is recorded or announced for it.
  EXPECT_TRUE(emissions().empty());
}

}  // namespace
}  // namespace kivo
