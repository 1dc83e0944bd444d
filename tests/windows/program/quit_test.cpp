// Quitting the Windows program under Wine while work is in flight: it ends at once, saves the
// window state, and leaves a running docker to finish on its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/windows/message_box_probe/message_box_probe.h"
#include "tests/windows/program/program_under_wine.h"

namespace kivo::windows_e2e {
namespace {

using namespace std::chrono_literals;

// A server on 127.0.0.1 that accepts connections and never answers.
class HungServer {
 public:
  HungServer() {
    accept_next();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~HungServer() {
    io_.stop();
    thread_.join();
  }
  HungServer(const HungServer&) = delete;
  HungServer& operator=(const HungServer&) = delete;

  std::string origin() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  int connections() const { return connections_.load(); }

 private:
  void accept_next() {
    auto socket = std::make_shared<asio::ip::tcp::socket>(io_);
    acceptor_.async_accept(*socket, [this, socket](std::error_code error) {
      if (error) return;
      held_.push_back(socket);
      ++connections_;
      accept_next();
    });
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_, {asio::ip::make_address("127.0.0.1"), 0}};
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> held_;  // the io thread only
  std::atomic<int> connections_{0};
  std::thread thread_;
};

class QuitTest : public ::testing::Test {
 protected:
  void SetUp() override { remove_profile_files(); }
  void TearDown() override { remove_profile_files(); }

  static void remove_profile_files() {
    std::error_code error;
    std::filesystem::remove(config_file(), error);
    std::filesystem::remove(window_state_file(), error);
  }
  static void write_config(const std::string& server_url) {
    std::filesystem::create_directories(config_file().parent_path());
    std::ofstream(config_file()) << nlohmann::json{{"server_url", server_url}}.dump();
  }

  // Closes the program's only window and answers how long the program took to end.
  static std::chrono::milliseconds close_and_time(ProgramUnderWine& program, HWND window) {
    const auto start = std::chrono::steady_clock::now();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait_for_exit(30s), std::optional<DWORD>(0));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }
};

// The monitor's probe and a page's check wait for a server that never answers; closing the
// last window ends the program without waiting for their time-outs.
TEST_F(QuitTest, ClosingWithProbesInFlightEndsAtOnce) {
  HungServer server;
  write_config(server.origin());
  ProgramUnderWine program;
  ASSERT_TRUE(program.started());
  HWND window = nullptr;
  ASSERT_TRUE(
      eventually([&] { return (window = program.window_titled(L"KIVO")) != nullptr; }, 60s));
  ASSERT_TRUE(program.page_call("check_server_reachable"));
  ASSERT_TRUE(eventually([&] { return server.connections() >= 2; }, 10s))
      << server.connections() << " connections";

  EXPECT_LT(close_and_time(program, window), 1s);
  EXPECT_TRUE(std::filesystem::exists(window_state_file()));
}

// A pack installation runs docker (a fake first in PATH that takes three seconds); closing the
// window ends the program at once, and docker finishes on its own afterwards.
TEST_F(QuitTest, ClosingWithADockerRunInFlightEndsAtOnceAndLeavesItRunning) {
  HungServer server;  // keeps the monitor from reaching anything real
  write_config(server.origin());
  const std::filesystem::path marks = std::filesystem::temp_directory_path() /
                                      ("kivo-fake-docker-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove_all(marks);
  std::filesystem::create_directories(marks);
  wchar_t path[32767] = {};
  GetEnvironmentVariableW(L"PATH", path, 32767);
  std::wstring docker_folder = std::filesystem::path(FAKE_DOCKER_PATH).parent_path().wstring();
  if (docker_folder.starts_with(L"/")) docker_folder = L"Z:" + docker_folder;
  for (wchar_t& c : docker_folder)
    if (c == L'/') c = L'\\';
  ProgramUnderWine program(
      {{L"PATH", docker_folder + L";" + path}, {L"FAKE_DOCKER_MARKS", marks.wstring()}});
  ASSERT_TRUE(program.started());
  HWND window = nullptr;
  ASSERT_TRUE(
      eventually([&] { return (window = program.window_titled(L"KIVO")) != nullptr; }, 60s));
  ASSERT_TRUE(program.page_call("install_pack", {{"packName", "core"}}));
  const auto box = testing::answer_message_box(program.process_id(), IDYES, 20s);
  ASSERT_TRUE(box) << "the pack's question never showed";
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marks / "started"); }, 20s));

  EXPECT_LT(close_and_time(program, window), 1s);
  EXPECT_TRUE(std::filesystem::exists(window_state_file()));
  EXPECT_FALSE(std::filesystem::exists(marks / "finished"));
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(marks / "finished"); }, 20s))
      << "docker did not finish on its own";
  std::filesystem::remove_all(marks);
}

}  // namespace
}  // namespace kivo::windows_e2e
