/*
 * Runs a scripted HTTP server for tests on one background thread. Each accepted connection starts
 * reading its request head and the next accept is queued at once, so a silent connection does not
 * hold up others. A complete head is recorded under the mutex before the behaviour chooses the
 * reply, which lets a test count requests that never get an answer. Sockets to be kept open are
 * stored until the server is destroyed.
 */
#include "tests/unit/connectivity/loopback_http_server.h"

#include <istream>

#include <fmt/core.h>

namespace kivo::test {

// With the default headers, answer(200) gives "HTTP/1.1 200 Test", "Connection: close" and
// "Content-Length: 0", each ended by CRLF, then the empty line that closes the head. A header line
// passed without its CRLF would swallow that empty line.
Reply answer(int status, std::string_view headers) {
  return Reply{Reply::Kind::Answer,
               fmt::format("HTTP/1.1 {} Test\r\nConnection: close\r\n{}\r\n", status, headers)};
}

Reply close_without_answer() {
  return Reply{Reply::Kind::Close, {}};
}

Reply never_answer() {
  return Reply{Reply::Kind::Hang, {}};
}

LoopbackHttpServer::LoopbackHttpServer(Behaviour behaviour)
    : behaviour_(std::move(behaviour)),
      acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
  // Port 0 lets the system choose a free port, so the real number is known only after binding. The
  // acceptor already listens here, and clients can connect before the thread runs.
  port_ = acceptor_.local_endpoint().port();
  // Queued before the thread starts, because run() returns at once when it has no work.
  accept_next();
  thread_ = std::thread([this] { io_.run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // An accept is still pending, so without the stop run() would not return and the join would wait
  // forever.
  io_.stop();
  thread_.join();
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

std::vector<SeenRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

int LoopbackHttpServer::count(std::string_view method) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& request : seen_)
    n += request.method == method ? 1 : 0;
  return n;
}

int LoopbackHttpServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void LoopbackHttpServer::accept_next() {
  acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
    // After an error no further accept is queued.
    if (error) return;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    serve(std::make_shared<asio::ip::tcp::socket>(std::move(socket)));
    accept_next();
  });
}

void LoopbackHttpServer::serve(std::shared_ptr<asio::ip::tcp::socket> socket) {
  auto buffer = std::make_shared<asio::streambuf>();
  // The handler's copies of both pointers keep the socket and the buffer alive until the read
  // ends.
  asio::async_read_until(*socket, *buffer, "\r\n\r\n",
                         [this, socket, buffer](std::error_code error, std::size_t) {
                           if (error) return;
                           std::istream head(buffer.get());
                           SeenRequest request;
                           // Extraction stops at white space: "HEAD /a HTTP/1.1" gives "HEAD" and
                           // "/a".
                           head >> request.method >> request.target;
                           {
                             // Released before the behaviour runs, so a behaviour may itself ask
                             // for the counts.
                             std::lock_guard lock(mutex_);
                             seen_.push_back(request);
                           }
                           Reply reply = behaviour_(request);
                           switch (reply.kind) {
                             case Reply::Kind::Close:
                               socket->close();
                               return;
                             case Reply::Kind::Hang:
                               // Dropping the last pointer would close the socket, and the client
                               // would see a closed connection instead of silence.
                               held_.push_back(socket);
                               return;
                             case Reply::Kind::Answer: {
                               // The write does not copy the bytes it is given, so the handler
                               // shares ownership of the text until it is sent.
                               auto raw = std::make_shared<std::string>(std::move(reply.raw));
                               asio::async_write(*socket, asio::buffer(*raw),
                                                 [socket, raw](std::error_code, std::size_t) {});
                               // Left open: the client decides when it has read enough.
                               held_.push_back(socket);
                               return;
                             }
                           }
                         });
}

ClosedLoopbackPort::ClosedLoopbackPort() : socket_(io_) {
  socket_.open(asio::ip::tcp::v4());
  socket_.bind(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  port_ = socket_.local_endpoint().port();
}

}  // namespace kivo::test
