#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>

#include "shell_app_fixture.h"
#include "tests/support/eventually.h"
#include "tests/unit/connectivity/loopback_http_server.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

// Makes the call and leaves it in flight: its answer is not waited for.
void start_call(ShellApp& app, const std::string& command,
                const nlohmann::json& payload = nlohmann::json::object()) {
  (void)app.call(command, payload, 1ms);
}

int scripts_containing(ShellApp& app, std::string_view text) {
  const auto scripts = app.runtime().scripts("main");
  return static_cast<int>(std::count_if(scripts.begin(), scripts.end(), [&](const std::string& s) {
    return s.find(text) != std::string::npos;
  }));
}

// A fake docker first in PATH for the life of the object.
class FakeDocker {
 public:
  explicit FakeDocker(const std::string& body) {
    write_file(bin_ / "docker", "#!/bin/sh\n" + body);
    fs::permissions(bin_ / "docker", fs::perms::owner_all);
    ::setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeDocker() { ::setenv("PATH", old_path_.c_str(), 1); }
  FakeDocker(const FakeDocker&) = delete;
  FakeDocker& operator=(const FakeDocker&) = delete;

 private:
  fs::path bin_ = config_root() / "slow-bin";
  std::string old_path_ = std::getenv("PATH");
};

// Message boxes that stay open until the test closes them all with No.
class OpenBoxes {
 public:
  explicit OpenBoxes(ShellApp& app) : closed_(closing_.get_future().share()) {
    app.runtime().answer_message_boxes([closed = closed_](const hostkit::MessageBoxOptions&) {
      closed.wait();
      return false;
    });
  }
  ~OpenBoxes() { close_all(); }
  OpenBoxes(const OpenBoxes&) = delete;
  OpenBoxes& operator=(const OpenBoxes&) = delete;

  void close_all() {
    std::call_once(once_, [this] { closing_.set_value(); });
  }

 private:
  std::promise<void> closing_;
  std::shared_future<void> closed_;
  std::once_flag once_;
};

// Boxes waiting for the user hold nothing the other asynchronous commands need: with more
// boxes open than the run time has workers, a probe, a new window and a window drag are
// answered at once, and each box's call is answered once the user closes it.
TEST_F(ShellTest, AsynchronousCommandsAreAnsweredWhilePackBoxesAreOpen) {
  test::LoopbackHttpServer server([](const test::SeenRequest&) { return test::answer(200); });
  ShellApp app;
  app.ok("set_server_url", {{"url", server.url()}});
  OpenBoxes boxes(app);
  constexpr int BOXES = 6;
  for (int i = 0; i < BOXES; ++i)
    start_call(app, "install_pack", {{"packName", "core"}});
  ASSERT_TRUE(eventually([&] { return app.runtime().message_boxes().size() == BOXES; }));

  for (int round = 0; round < 3; ++round) {
    const auto reachable = app.call("check_server_reachable", nlohmann::json::object(), 2s);
    ASSERT_TRUE(reachable) << "check_server_reachable got no answer with the boxes open";
    EXPECT_TRUE(reachable->ok) << reachable->value;
    const auto drag = app.call("start_drag_window", nlohmann::json::object(), 2s);
    ASSERT_TRUE(drag) << "start_drag_window got no answer with the boxes open";
  }
  const auto opened = app.call("new_window", nlohmann::json::object(), 2s);
  ASSERT_TRUE(opened) << "new_window got no answer with the boxes open";
  EXPECT_TRUE(opened->ok) << opened->value;
  EXPECT_EQ(scripts_containing(app, "Installation cancelled."), 0);

  boxes.close_all();
  EXPECT_TRUE(eventually([&] {
    return scripts_containing(app, "Installation cancelled.") == BOXES;
  })) << scripts_containing(app, "Installation cancelled.")
      << " of " << BOXES << " answered";
}

fs::path window_state_file_under(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename() == ".window-state.json") return entry.path();
  }
  return {};
}

// Quitting neither waits for a docker run nor kills it: the program ends at once, the exit
// hooks still save the window state, and the run finishes on its own afterwards.
TEST_F(ShellTest, QuittingDoesNotWaitForADockerRunInFlight) {
  const fs::path started = config_root() / "docker-started";
  const fs::path finished = config_root() / "docker-finished";
  fs::remove(started);
  fs::remove(finished);
  FakeDocker docker("touch '" + started.string() + "'\nsleep 3\ntouch '" + finished.string() +
                    "'\n");
  ShellApp app;
  app.runtime().answer_message_boxes([](const hostkit::MessageBoxOptions&) { return true; });
  start_call(app, "install_pack", {{"packName", "core"}});
  ASSERT_TRUE(eventually([&] { return fs::exists(started); }));

  const auto quitting = std::chrono::steady_clock::now();
  EXPECT_EQ(app.stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - quitting, 1s);
  EXPECT_FALSE(window_state_file_under(config_root()).empty()) << "no window state was saved";
  EXPECT_FALSE(fs::exists(finished));
  EXPECT_TRUE(eventually([&] { return fs::exists(finished); }))
      << "the docker run did not finish on its own";
}

// Quitting abandons probes in flight instead of waiting for their time-out.
TEST_F(ShellTest, QuittingDoesNotWaitForAProbeInFlight) {
  test::LoopbackHttpServer hung([](const test::SeenRequest&) { return test::never_answer(); });
  ShellApp app;
  app.ok("set_server_url", {{"url", hung.url()}});
  start_call(app, "check_server_reachable");
  start_call(app, "check_server_reachable");
  ASSERT_TRUE(eventually([&] { return hung.count("HEAD") >= 2; }));

  const auto quitting = std::chrono::steady_clock::now();
  EXPECT_EQ(app.stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - quitting, 1s);
  EXPECT_FALSE(window_state_file_under(config_root()).empty()) << "no window state was saved";
}

}  // namespace
}  // namespace kivo::testing
