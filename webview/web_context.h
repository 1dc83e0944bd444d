#pragma once

#include <filesystem>
#include <optional>

namespace webview {

// The data directory shared by every web view that uses it. The framework keeps one context
// per directory (an absent directory counts as one) and lends it to each builder.
struct WebContext {
  std::optional<std::filesystem::path> data_directory;
};

inline WebContext web_context_new(std::optional<std::filesystem::path> data_directory) {
  return WebContext{std::move(data_directory)};
}

}  // namespace webview
