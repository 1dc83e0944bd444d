#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

// A chat server stand-in on 127.0.0.1: serves small pages by path, logs every request and
// keeps the bodies POSTed to /report, so a test sees what a page saw.
class StubChatServer {
 public:
  StubChatServer();
  ~StubChatServer();
  StubChatServer(const StubChatServer&) = delete;
  StubChatServer& operator=(const StubChatServer&) = delete;

  // "http://127.0.0.1:<port>"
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
