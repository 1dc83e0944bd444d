#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace kivo::test {

struct SeenRequest {
  std::string method;
  std::string target;
};

// What the server does with one request.
struct Reply {
  enum class Kind { Answer, Close, Hang };
  Kind kind = Kind::Answer;
  std::string raw;  // the whole answer for Kind::Answer
};

// The status line and the given header lines (each ending in CRLF); no body is sent and the
// connection stays open.
Reply answer(int status, std::string_view headers = "Content-Length: 0\r\n");
Reply close_without_answer();
Reply never_answer();

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, run on its own thread, that reads
// each request head, records it and replies as the behaviour says. It keeps no connection
// alive between requests.
class LoopbackHttpServer {
 public:
  using Behaviour = std::function<Reply(const SeenRequest&)>;

  explicit LoopbackHttpServer(Behaviour behaviour);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path = "/") const;
  std::vector<SeenRequest> requests() const;
  int count(std::string_view method) const;
  int connections() const;

 private:
  void accept_next();
  void serve(std::shared_ptr<asio::ip::tcp::socket> socket);

  Behaviour behaviour_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> held_;  // io thread only
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  int connections_ = 0;
  std::thread thread_;
};

// A loopback port that refuses connections for as long as this object lives: it is bound but
// never listened on, so no other test can take it in the meantime.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort();
  std::uint16_t port() const { return port_; }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::uint16_t port_ = 0;
};

}  // namespace kivo::test
