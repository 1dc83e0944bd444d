#pragma once

#include <future>
#include <string>
#include <utility>

#include "src/platform/http_client.h"

namespace kivo::test {

// One request of the client, waited for on the calling thread.
inline HttpResult send_and_wait(HttpClient& client, HttpMethod method, std::string url) {
  auto answer = std::make_shared<std::promise<HttpResult>>();
  auto result = answer->get_future();
  client.send(method, std::move(url),
              [answer](HttpResult got) { answer->set_value(std::move(got)); });
  return result.get();
}

}  // namespace kivo::test
