/*
 * Keeps one list of page listeners behind a mutex that each registry method locks for its whole
 * run. `listen` appends an entry under a fresh id, `unlisten` and `forget_webview` erase by
 * predicate, and `listeners_of` filters in registration order. `listen` does not check the event
 * name; `is_valid_event_name` is a separate step for callers.
 */
#include "framework/core/event_registry.h"

#include <algorithm>

namespace hostkit {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::string invalid_event_name_text() {
  return "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
}

std::uint32_t EventRegistry::listen(std::string event, std::string webview_label,
                                    std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  listeners_.push_back({std::move(event), std::move(webview_label), handler, id});
  return id;
}

void EventRegistry::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both must match: the right id under another event's name removes nothing, and finding no match
  // is not an error.
  std::erase_if(listeners_, [&](const EventListener& l) { return l.id == id && l.event == event; });
}

void EventRegistry::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_,
                [&](const EventListener& l) { return l.webview_label == webview_label; });
}

std::vector<EventListener> EventRegistry::listeners_of(
    std::string_view event, std::optional<std::string_view> webview_label) const {
  std::lock_guard lock(mutex_);
  // Copies are returned, so the caller can walk them after the lock is released, even while
  // listeners change.
  std::vector<EventListener> out;
  for (const auto& listener : listeners_) {
    if (listener.event != event) continue;
    if (webview_label && listener.webview_label != *webview_label) continue;
    out.push_back(listener);
  }
  return out;
}

std::size_t EventRegistry::size() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

}  // namespace hostkit
