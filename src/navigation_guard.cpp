#include "src/navigation_guard.h"

namespace kivo {

// Until pages are recorded by the page-load hook there is no chat session page to leave, and
// every navigation is allowed; the external-link decision arrives with that hook.
bool external_link_navigation_guard(const hostkit::Window& /*window*/,
                                    const hostkit::url::Url& /*target*/) {
  return true;
}

}  // namespace kivo
