#pragma once

#include <string>

namespace hostkit::url {

// Why a URL did not parse; `description` is short ("empty host", "invalid port number").
struct UrlError {
  std::string description;
};

}  // namespace hostkit::url
