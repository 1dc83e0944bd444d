/*
 * Decides whether a window may follow a navigation, and sends links that leave a chat session to
 * the system instead. The guard judges the target against the page address last recorded in the
 * shared state, not against the window itself, so that record must be current. The decision proper
 * is a function of two URLs alone.
 */
#include "src/navigation_guard.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/stderr_line.h"
#include "framework/url/form_urlencoded.h"
#include "src/commands/navigation_commands.h"
#include "src/state/config_state.h"

namespace kivo {

namespace {

using hostkit::url::Url;

constexpr std::string_view CHAT_PATH_PREFIX = "/app";
constexpr std::string_view CHAT_ID_PARAMETER = "chatId";
constexpr std::string_view OPEN_FAILURE_LINE = "Failed to open external URL in default browser: ";

// A plain prefix test: "/application" counts as well. The parameter's value does not matter.
bool is_chat_session_page(const Url& page) {
  if (!page.path().starts_with(CHAT_PATH_PREFIX)) return false;
  // A missing query is read as empty text, which yields no parameters and so no chat page.
  for (const auto& [name, value] : hostkit::url::parse_form_urlencoded(page.query().value_or(""))) {
    if (name == CHAT_ID_PARAMETER) return true;
  }
  return false;
}

bool leaves_origin(const Url& page, const Url& target) {
  return target.scheme() != page.scheme() || target.host() != page.host() ||
         target.port_or_known_default() != page.port_or_known_default();
}

}  // namespace

bool is_external_chat_navigation(const Url& page, const Url& target) {
  if (!is_chat_session_page(page)) return false;
  const std::string_view scheme = target.scheme();
  if (scheme == "mailto" || scheme == "tel") return true;
  if (scheme == "http" || scheme == "https") return leaves_origin(page, target);
  // Other schemes are not external, so the guard lets them proceed in the window.
  return false;
}

bool external_link_navigation_guard(const hostkit::Window& window, const Url& target) {
  const hostkit::AppHandle& app = window.app_handle();
  // A copy, so the lock is not held while the system opens the address.
  const std::optional<Url> page = *app.state<ConfigState>().current_page_url.read();
  if (!page || !is_external_chat_navigation(*page, target)) return true;
  const std::string address(target.href());
  // Nothing tells the page when the system refuses: the window simply stays where it is.
  if (!open_external_url(app, address)) {
    base::write_stderr_line(std::string(OPEN_FAILURE_LINE) + address);
  }
  // Refused whether or not the system could open the address.
  return false;
}

}  // namespace kivo
