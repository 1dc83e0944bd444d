#pragma once

#include <string>

namespace webview {

// A script added to every new document. `main_frame_only` is carried for backends that can
// honour it; the WebView2 configuration does not consult it.
struct StartupScript {
  std::string script;
  bool main_frame_only = false;
};

}  // namespace webview
