// The time to answer 1, 10 and 100 probes started together against a server that answers each
// request after 200 ms: with waits that hold no worker it stays near 200 ms at every count.
#include <benchmark/benchmark.h>

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/async_runtime.h"
#include "src/connectivity/server_probe.h"
#include "tests/support/run_task.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// An HTTP server on 127.0.0.1 that answers every request head with 200 after a delay, each
// connection on its own timer.
class SlowServer {
 public:
  // Port 0 lets the system pick a free port, which url() then reads back from the acceptor.
  explicit SlowServer(std::chrono::milliseconds delay)
      : delay_(delay), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    // The first accept is queued before the thread starts, because run() returns at once when it
    // has no work.
    accept_next();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SlowServer() {
    // Stopping makes run() return even with connections pending; the join then ensures that no
    // handler still uses the members when they are destroyed.
    io_.stop();
    thread_.join();
  }
  SlowServer(const SlowServer&) = delete;
  SlowServer& operator=(const SlowServer&) = delete;

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
  }

 private:
  // Each pending handler holds a shared_ptr to its connection, so the connection lives until the
  // last one is done, and its socket closes then.
  struct Connection {
    explicit Connection(asio::io_context& io) : socket(io), timer(io) {}
    asio::ip::tcp::socket socket;
    asio::steady_timer timer;
    asio::streambuf request;
  };

  void accept_next() {
    auto connection = std::make_shared<Connection>(io_);
    acceptor_.async_accept(connection->socket, [this, connection](std::error_code error) {
      if (error) return;
      serve(connection);
      // One accept is outstanding at a time, and each success queues the next. serve only starts a
      // read, so it does not delay this.
      accept_next();
    });
  }

  void serve(const std::shared_ptr<Connection>& connection) {
    asio::async_read_until(connection->socket, connection->request, "\r\n\r\n",
                           [this, connection](std::error_code error, std::size_t) {
                             if (error) return;
                             // The delay starts once the request head is complete. The timers
                             // overlap on one thread, so 100 requests together take about 200 ms
                             // and not 20 s.
                             connection->timer.expires_after(delay_);
                             connection->timer.async_wait([connection](std::error_code) {
                               // async_write does not copy the buffer's bytes, so the text must
                               // outlive the write; a static does.
                               static const std::string answer =
                                   "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
                               asio::async_write(connection->socket, asio::buffer(answer),
                                                 [connection](std::error_code, std::size_t) {});
                             });
                           });
  }

  std::chrono::milliseconds delay_;
  // Declared before the acceptor, which is built from it.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

void BM_ConcurrentProbesOfAServerAnsweringAfter200ms(benchmark::State& state) {
  // Server and runtime are created outside the loop, so their start is not timed.
  SlowServer server(200ms);
  hostkit::AsyncRuntime runtime;
  const auto calls = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // All probes are started before the first get(), which blocks; waiting inside the first loop
    // would run them one after another.
    std::vector<std::future<ProbeResult>> answers;
    answers.reserve(calls);
    for (int i = 0; i < calls; ++i)
      answers.push_back(testing::start_task(runtime, server_probe(runtime, server.url())));
    for (auto& answer : answers) {
      if (!answer.get().reachable) state.SkipWithError("a probe failed");
    }
  }
  state.counters["calls"] = calls;
}
// Real time is reported because a waiting probe spends hardly any CPU. The iterations are fixed
// since each one lasts at least the server's delay.
BENCHMARK(BM_ConcurrentProbesOfAServerAnsweringAfter200ms)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
}  // namespace kivo

BENCHMARK_MAIN();
