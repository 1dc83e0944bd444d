/*
 * Creates builders and holds the two setters that append to a collection instead of replacing a
 * field.
 */
#include "webview/webview_builder.h"

#include <utility>

namespace webview {

// Only the address of the context is kept, so never pass a temporary.
WebViewBuilder webview_builder_new(const WebContext& context) {
  WebViewBuilder builder;
  builder.options.web_context = &context;
  return builder;
}

WebViewBuilder& WebViewBuilder::add_startup_script(StartupScript script) {
  options.startup_scripts.push_back(std::move(script));
  return *this;
}

WebViewBuilder& WebViewBuilder::add_protocol(std::string name, ProtocolHandler handler) {
  // Checked before anything is moved, so the name is still intact for the error.
  if (options.protocols.contains(name)) {
    // The new handler is dropped here; the first registration stays.
    if (!pending_error) pending_error = WebViewError::DuplicateCustomProtocol{std::move(name)};
    return *this;
  }
  options.protocols.emplace(std::move(name), std::move(handler));
  return *this;
}

}  // namespace webview
