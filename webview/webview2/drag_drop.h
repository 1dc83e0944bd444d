#pragma once

#include <windows.h>
#include <ole2.h>

#include <memory>

#include "webview/webview2/hosted_webview.h"
#include "webview/webview_options.h"

namespace webview::webview2 {

// Registers a FileDropTarget on every window below the container; the set keeps one
// reference to each target that was registered.
DropTargetSet install_drop_targets(HWND container, FileDropHandler handler);

// One drop target for one window, holding the shared handler.
ComPtr<IDropTarget> file_drop_target_new(HWND window, std::shared_ptr<FileDropHandler> handler);

}  // namespace webview::webview2
