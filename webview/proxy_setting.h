#pragma once

#include <string>

namespace webview {

enum class ProxyKind { Http, Socks5 };

// Proxy of the browser process. Neither text is validated; the build joins them.
struct ProxySetting {
  ProxyKind kind = ProxyKind::Http;
  std::string host;
  std::string port;
};

}  // namespace webview
