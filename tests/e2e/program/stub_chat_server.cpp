#include "tests/e2e/program/stub_chat_server.h"

#include <asio.hpp>

#include <algorithm>
#include <sstream>

namespace kivo::e2e {

struct StubChatServer::State {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, std::string> pages;
  std::vector<StubRequest> requests;
  bool stopping = false;
};

namespace {

std::string response_text(int status, const std::string& reason, const std::string& type,
                          const std::string& body, bool head) {
  std::ostringstream out;
  out << "HTTP/1.1 " << status << ' ' << reason << "\r\n"
      << "Content-Type: " << type << "\r\n"
      << "Content-Length: " << body.size() << "\r\n"
      << "Access-Control-Allow-Origin: *\r\n"
      << "Connection: close\r\n\r\n";
  if (!head) out << body;
  return out.str();
}

// Reads one request from the socket (headers, then a body of Content-Length bytes).
bool read_request(asio::ip::tcp::socket& socket, StubRequest& request) {
  asio::streambuf buffer;
  std::error_code error;
  asio::read_until(socket, buffer, "\r\n\r\n", error);
  if (error) return false;
  std::istream in(&buffer);
  std::string line;
  std::getline(in, line);
  std::istringstream first(line);
  first >> request.method >> request.path;
  std::size_t length = 0;
  while (std::getline(in, line) && line != "\r") {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
  }
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (body.size() < length) {
    std::string rest(length - body.size(), '\0');
    asio::read(socket, asio::buffer(rest), error);
    if (error) return false;
    body += rest;
  }
  request.body = body.substr(0, length);
  return true;
}

void serve_one(StubChatServer::State& state, asio::ip::tcp::socket socket);

}  // namespace

StubChatServer::StubChatServer() : state_(std::make_shared<State>()) {
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(asio::socket_base::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  thread_ = std::thread([state = state_] {
    for (;;) {
      asio::ip::tcp::socket socket(state->io);
      std::error_code error;
      state->acceptor.accept(socket, error);
      if (error) return;
      {
        std::lock_guard lock(state->mutex);
        if (state->stopping) return;
      }
      std::thread([state, socket = std::move(socket)]() mutable {
        serve_one(*state, std::move(socket));
      }).detach();
    }
  });
}

StubChatServer::~StubChatServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  // A blocked accept does not notice a close; a connection of our own wakes it.
  std::error_code error;
  asio::io_context io;
  asio::ip::tcp::socket waker(io);
  waker.connect(state_->acceptor.local_endpoint(), error);
  if (thread_.joinable()) thread_.join();
  state_->acceptor.close(error);
}

std::string StubChatServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port());
}

void StubChatServer::serve_page(const std::string& path, std::string html) {
  std::lock_guard lock(state_->mutex);
  state_->pages[path] = std::move(html);
}

std::vector<StubRequest> StubChatServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<std::string> StubChatServer::reports() const {
  std::vector<std::string> out;
  for (const auto& request : requests()) {
    if (request.method == "POST" && request.path == "/report") out.push_back(request.body);
  }
  return out;
}

bool StubChatServer::wait_for(const std::function<bool(const StubRequest&)>& predicate,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] {
    return std::any_of(state_->requests.begin(), state_->requests.end(), predicate);
  });
}

namespace {

void serve_one(StubChatServer::State& state, asio::ip::tcp::socket socket) {
  StubRequest request;
  if (!read_request(socket, request)) return;
  std::string answer;
  {
    std::lock_guard lock(state.mutex);
    state.requests.push_back(request);
    state.changed.notify_all();
    const std::string path = request.path.substr(0, request.path.find('?'));
    const auto page = state.pages.find(path);
    if (request.method == "POST" && path == "/report") {
      answer = response_text(200, "OK", "text/plain", "ok", false);
    } else if (request.method == "OPTIONS") {
      answer = response_text(204, "No Content", "text/plain", "", true);
    } else if (page != state.pages.end() && (request.method == "GET" || request.method == "HEAD")) {
      answer = response_text(200, "OK", "text/html; charset=utf-8", page->second,
                             request.method == "HEAD");
    } else {
      answer = response_text(404, "Not Found", "text/plain", "not found", request.method == "HEAD");
    }
  }
  std::error_code error;
  asio::write(socket, asio::buffer(answer), error);
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
}

}  // namespace

}  // namespace kivo::e2e
