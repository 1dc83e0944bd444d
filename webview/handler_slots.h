#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "webview/file_drop_event.h"
#include "webview/http_message.h"
#include "webview/page_events.h"
#include "webview/protocol_responder.h"

namespace webview {

// The handler slots of a web view. Every handler is called on the user-interface thread; an
// empty function means the slot is absent.

// A page message: method GET, address of the posting document, no headers, body = message text.
using MessageHandler = std::function<void(HttpRequest request)>;
// The answer is ignored by the drop targets.
using FileDropHandler = std::function<bool(FileDropEvent event)>;
// Answers true to let the navigation to the target address go on. Asked for the page's own
// (top-level) navigations only, never for a frame's.
using NavigateHandler = std::function<bool(const std::string& url)>;
// May change the destination; answers true to accept the download.
using DownloadStartHandler =
    std::function<bool(const std::string& url, std::filesystem::path& destination)>;
using DownloadDoneHandler = std::function<void(
    const std::string& url, const std::optional<std::filesystem::path>& path, bool success)>;
using PopupHandler = std::function<PopupDecision(std::string url, PopupFeatures features)>;
using TitleHandler = std::function<void(const std::string& title)>;
using LoadHandler = std::function<void(LoadPhase phase, const std::string& url)>;

// A local protocol: called with the web view's identifier, the request (address in protocol
// form, "name://rest") and the responder, which may be answered at once or later from any
// thread.
using ProtocolHandler = std::function<void(const std::string& webview_id, HttpRequest request,
                                           ProtocolResponder responder)>;

// The default download-start handler: accepts every download and keeps its destination.
inline bool accept_download_default(const std::string& /*url*/,
                                    std::filesystem::path& /*destination*/) {
  return true;
}

}  // namespace webview
