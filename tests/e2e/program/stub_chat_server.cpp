#include "tests/e2e/program/stub_chat_server.h"

#include <asio.hpp>
#ifdef KIVO_STUB_SERVER_TLS
#include <asio/ssl.hpp>
#endif

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace kivo::e2e {

// `io` is declared before `acceptor`, which is constructed from it and has to be destroyed first.
struct StubChatServer::State {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, std::string> pages;
  std::vector<StubRequest> requests;
  bool stopping = false;
  StubServerOptions options;
#ifdef KIVO_STUB_SERVER_TLS
  std::unique_ptr<asio::ssl::context> tls;
#endif
};

namespace {

// With `head` the body is left out but Content-Length still gives its size, as a HEAD answer
// needs. The allow-origin header lets a page served from one origin read answers from a stub on
// another port.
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

// Reads one request from the stream (headers, then a body of Content-Length bytes).
template <typename Stream>
bool read_request(Stream& socket, StubRequest& request) {
  asio::streambuf buffer;
  std::error_code error;
  // This may read beyond the blank line; the surplus stays in `buffer` and is the start of the
  // body.
  asio::read_until(socket, buffer, "\r\n\r\n", error);
  if (error) return false;
  std::istream in(&buffer);
  std::string line;
  std::getline(in, line);
  std::istringstream first(line);
  first >> request.method >> request.path;
  std::size_t length = 0;
  // getline removes the "\n" but leaves the "\r", so the blank line that ends the headers reads as
  // "\r".
  while (std::getline(in, line) && line != "\r") {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
  }
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the missing part is read from the stream: with a Content-Length of 10 and 4 body bytes
  // already buffered, `rest` takes 6. Asking for more would block while the client waits for its
  // answer.
  if (body.size() < length) {
    std::string rest(length - body.size(), '\0');
    asio::read(socket, asio::buffer(rest), error);
    if (error) return false;
    body += rest;
  }
  request.body = body.substr(0, length);
  return true;
}

template <typename Stream>
void serve_one(StubChatServer::State& state, Stream& stream);

// Serves one accepted connection, in plain HTTP or behind a TLS handshake.
void serve_connection(StubChatServer::State& state, asio::ip::tcp::socket socket) {
  std::error_code error;
#ifdef KIVO_STUB_SERVER_TLS
  if (state.tls) {
    // The TLS stream only refers to the socket, so the socket can still be shut down below, also
    // after a failed handshake.
    asio::ssl::stream<asio::ip::tcp::socket&> stream(socket, *state.tls);
    stream.handshake(asio::ssl::stream_base::server, error);
    if (!error) serve_one(state, stream);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
    return;
  }
#endif
  serve_one(state, socket);
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
}

}  // namespace

StubChatServer::StubChatServer(StubServerOptions options) : state_(std::make_shared<State>()) {
  if (options.tls) {
#ifdef KIVO_STUB_SERVER_TLS
    state_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(options.tls->certificate_chain.string());
    state_->tls->use_private_key_file(options.tls->private_key.string(), asio::ssl::context::pem);
#else
    throw std::logic_error("this build of the stub chat server has no TLS");
#endif
  }
  state_->options = std::move(options);
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), state_->options.port);
  state_->acceptor.open(endpoint.protocol());
  // Lets a new server take the port while closed connections of an earlier one still linger on it.
  state_->acceptor.set_option(asio::socket_base::reuse_address(true));
  state_->acceptor.bind(endpoint);
  // Open, bind and listen throw on failure, before there is a thread to join. Once listening,
  // clients can connect even if the accept thread has not run yet.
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
      // A thread per connection keeps a slow or silent client from holding up the others; the
      // captured `state` keeps the shared data alive for it.
      std::thread([state, socket = std::move(socket)]() mutable {
        serve_connection(*state, std::move(socket));
      }).detach();
    }
  });
}

StubChatServer::~StubChatServer() {
  {
    // The flag has to be set before the waking connection is made; otherwise the accept thread
    // would serve that connection as a client and block in accept again, and the join would never
    // return.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  // A blocked accept does not notice a close; a connection of our own wakes it.
  std::error_code error;
  asio::io_context io;
  asio::ip::tcp::socket waker(io);
  waker.connect(state_->acceptor.local_endpoint(), error);
  if (thread_.joinable()) thread_.join();
  // Closed only after the join, as the accept thread uses the acceptor until then.
  state_->acceptor.close(error);
}

std::string StubChatServer::origin() const {
  const bool tls = state_->options.tls.has_value();
  // The port is taken from the bound socket, so it is also right when the system chose it. The
  // scheme's default is left out, as browsers do in an origin: https on 443 gives no suffix, on
  // 8443 it gives ":8443".
  const auto port = state_->acceptor.local_endpoint().port();
  std::string text = tls ? "https://" : "http://";
  text += state_->options.host;
  // Appended piece by piece: GCC 12 at -O3 takes ":" + a number for an overlapping copy.
  if (port != (tls ? 443 : 80)) {
    text += ':';
    text += std::to_string(port);
  }
  return text;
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
  // requests() takes the lock and returns a copy; locking here as well would deadlock, since the
  // mutex is not recursive.
  for (const auto& request : requests()) {
    if (request.method == "POST" && request.path == "/report") out.push_back(request.body);
  }
  return out;
}

bool StubChatServer::wait_for(const std::function<bool(const StubRequest&)>& predicate,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // Requests recorded before the call count too. The predicate runs with the mutex held, so it
  // must not call back into this server.
  return state_->changed.wait_for(lock, timeout, [&] {
    return std::any_of(state_->requests.begin(), state_->requests.end(), predicate);
  });
}

namespace {

template <typename Stream>
void serve_one(StubChatServer::State& state, Stream& stream) {
  StubRequest request;
  if (!read_request(stream, request)) return;
  std::string answer;
  {
    std::lock_guard lock(state.mutex);
    // Recorded before the answer is sent, so a client that has its answer can rely on the request
    // being visible to the test.
    state.requests.push_back(request);
    state.changed.notify_all();
    // Pages are looked up without the query: "/app?chatId=7" finds "/app", while the recorded
    // request keeps the full path. Without a '?', find gives npos and substr keeps everything.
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
  // Written after the lock is released, so a slow reader does not block the other connections. An
  // error is ignored because the client may already have gone.
  std::error_code error;
  asio::write(stream, asio::buffer(answer), error);
}

}  // namespace

}  // namespace kivo::e2e
