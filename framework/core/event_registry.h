#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit {

// One page's registration for an event: the web view it lives in and the callback id under
// which the page receives deliveries.
struct EventListener {
  std::string event;
  std::string webview_label;
  std::uint32_t handler = 0;
  std::uint32_t id = 0;
};

// Event names may hold letters, digits, "-", "/", ":" and "_" only.
bool is_valid_event_name(std::string_view name);
std::string invalid_event_name_text();

// The listeners that pages registered, by web view. Thread-safe.
class EventRegistry {
 public:
  // Registers a listener and returns its id.
  std::uint32_t listen(std::string event, std::string webview_label, std::uint32_t handler);
  void unlisten(std::string_view event, std::uint32_t id);
  // Forgets every listener of a web view (its page changed or it closed).
  void forget_webview(std::string_view webview_label);
  // The listeners of the event, optionally only those of one web view.
  std::vector<EventListener> listeners_of(std::string_view event,
                                          std::optional<std::string_view> webview_label) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<EventListener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace hostkit
