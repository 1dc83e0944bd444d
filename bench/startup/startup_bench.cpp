// Milliseconds from the program's launch until the stub chat server receives GET / from the
// window (the start page waits 500 ms by design before its first check); median of 10 runs.
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "tests/e2e/program/program_under_test.h"
#include "tests/e2e/program/stub_chat_server.h"
#include "tests/support/gtk_test_environment.h"

namespace {

constexpr int RUNS = 10;

std::optional<double> one_start() {
  using namespace kivo::e2e;
  StubChatServer server;
  server.serve_page("/", "<html><head><title>stub</title></head><body>stub</body></html>");
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  const std::filesystem::path home = pattern;
  std::filesystem::create_directories(config_file(home).parent_path());
  std::ofstream(config_file(home)) << nlohmann::json{{"server_url", server.origin()}}.dump();

  std::optional<double> elapsed;
  {
    const auto start = std::chrono::steady_clock::now();
    ProgramUnderTest program(home);
    if (server.wait_for([](const StubRequest& r) { return r.method == "GET" && r.path == "/"; },
                        std::chrono::seconds(30))) {
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    }
  }
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  kivo::testing::init_gtk_for_tests(&argc, &argv);
  std::vector<double> times;
  for (int run = 0; run < RUNS; ++run) {
    auto elapsed = one_start();
    if (!elapsed) {
      std::fprintf(stderr, "run %d: the server saw no GET / within 30 s\n", run + 1);
      return 1;
    }
    std::printf("run %2d: %.1f ms\n", run + 1, *elapsed);
    times.push_back(*elapsed);
  }
  std::sort(times.begin(), times.end());
  const double median = (times[RUNS / 2 - 1] + times[RUNS / 2]) / 2;
  std::printf("startup until GET /: median %.1f ms over %d runs (min %.1f, max %.1f)\n", median,
              RUNS, times.front(), times.back());
  return 0;
}
