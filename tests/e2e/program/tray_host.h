#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kivo::e2e {

// A private session bus: a dbus-daemon of the test's own, listening on a socket in `folder`.
// The program reaches it through the address given to it as DBUS_SESSION_BUS_ADDRESS.
class SessionBus {
 public:
  explicit SessionBus(const std::filesystem::path& folder);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The tray host's side of the status-notifier protocol, as a desktop's panel runs it: it owns
// the watcher's name, takes the registrations of tray items, and works their menus through the
// menu interface on the bus (layout, about-to-show, the "clicked" event).
class TrayHost {
 public:
  explicit TrayHost(const std::string& bus_address);
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // Waits until an item has registered; false when none did within the timeout.
  bool wait_for_item(std::chrono::milliseconds timeout);
  // Sends "clicked" for the first item of the registered item's menu with this label, as a
  // host does when the user chooses it; an error text when the item or its menu is not found.
  std::optional<std::string> click_menu_item(const std::string& label);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kivo::e2e
