#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivo::e2e {

// One request the stub server received.
struct StubRequest {
  std::string method;
  std::string path;
  std::string body;
};

// Where and how a stub server listens. The defaults: plain HTTP on a free port of 127.0.0.1.
struct StubServerOptions {
  unsigned short port = 0;  // 0 picks a free port
  // PEM files of the certificate chain and its key: the server speaks HTTPS (Linux test builds
  // only; elsewhere the constructor throws).
  struct Tls {
    std::filesystem::path certificate_chain;
    std::filesystem::path private_key;
  };
  std::optional<Tls> tls;
  // The host that origin() names; a test's hosts file resolves it to 127.0.0.1.
  std::string host = "127.0.0.1";
};

// A chat server stand-in on 127.0.0.1: serves small pages by path, logs every request and
// keeps the bodies POSTed to /report, so a test sees what a page saw.
class StubChatServer {
 public:
  explicit StubChatServer(StubServerOptions options = {});
  ~StubChatServer();
  StubChatServer(const StubChatServer&) = delete;
  StubChatServer& operator=(const StubChatServer&) = delete;

  // "http://127.0.0.1:<port>" by default; the scheme's default port is left out.
  std::string origin() const;
  // The HTML served for GET/HEAD of `path` (the query is ignored); other paths answer 404.
  void serve_page(const std::string& path, std::string html);

  std::vector<StubRequest> requests() const;
  std::vector<std::string> reports() const;
  // Waits until a logged request satisfies the predicate.
  bool wait_for(const std::function<bool(const StubRequest&)>& predicate,
                std::chrono::milliseconds timeout) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kivo::e2e
