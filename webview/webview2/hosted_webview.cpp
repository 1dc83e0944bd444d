/*
 * Ends the life of a web view record, whether it is destroyed or overwritten by a move. Both paths
 * run the same teardown, and a null controller marks a record with nothing left to tear down.
 */
#include "webview/webview2/hosted_webview.h"

#include <commctrl.h>

#include "webview/webview2/ui_thread_release.h"
#include "webview/webview2/window_integration.h"

namespace webview::webview2 {

HostedWebView& HostedWebView::operator=(HostedWebView&& other) noexcept {
  if (this != &other) {
    // Must come first: the teardown reads this record's own controller and parent, which the lines
    // below overwrite.
    drop_webview(*this);
    id = std::move(other.id);
    drop_targets = std::move(other.drop_targets);
    // Moving from an optional leaves it engaged, so it is emptied explicitly.
    other.drop_targets.reset();
    controller = std::move(other.controller);
    webview = std::move(other.webview);
    environment = std::move(other.environment);
    parent = other.parent;
    container = other.container;
  }
  return *this;
}

HostedWebView::~HostedWebView() {
  drop_webview(*this);
}

void drop_webview(HostedWebView& webview) {
  if (!webview.controller) return;
  webview.controller->Close();
  HWND parent = webview.parent.get();
  // Sent synchronously while the hook is still installed, so the hook sees it before being
  // removed.
  SendMessageW(parent, PARENT_DETACH_MESSAGE, 0, 0);
  RemoveWindowSubclass(parent, webview_parent_window_hook, PARENT_HOOK_ID);
  webview.id.clear();
  webview.controller.reset();
  webview.webview.reset();
  webview.environment.reset();
  webview.drop_targets.reset();
  // What other threads left of this web view's requests goes with it.
  release_pending_references();
}

}  // namespace webview::webview2
