#pragma once

#include <charconv>
#include <string>

#include <fmt/core.h>

#include "tests/unit/connectivity/loopback_http_server.h"

namespace kivo::test {

// "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers 200. A request for "/hop/N" thus meets
// N redirects before its answer.
inline LoopbackHttpServer::Behaviour redirect_chain() {
  return [](const SeenRequest& request) {
    int remaining = 0;
    const std::string_view target = request.target;
    const std::string_view prefix = "/hop/";
    if (target.starts_with(prefix)) {
      std::from_chars(target.data() + prefix.size(), target.data() + target.size(), remaining);
    }
    if (remaining == 0) return answer(200);
    return answer(302, fmt::format("Location: /hop/{}\r\nContent-Length: 0\r\n", remaining - 1));
  };
}

}  // namespace kivo::test
