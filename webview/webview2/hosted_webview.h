#pragma once

#include <windows.h>
#include <ole2.h>

#include <optional>
#include <string>
#include <vector>

#include "base/native/com_ptr.h"
#include "webview/webview2/abi/webview2_abi.h"

namespace webview::webview2 {

using base::native::ComPtr;

// The drop targets registered at creation, in the order their windows were visited.
// Releasing the set gives up each reference in order; no registration is revoked.
struct DropTargetSet {
  std::vector<ComPtr<IDropTarget>> targets;
};

// The parent window, replaced when the web view moves to another window. Used on the
// user-interface thread only; every read is a short borrow for one system call.
class ParentCell {
 public:
  explicit ParentCell(HWND window = nullptr) : window_(window) {}
  HWND get() const { return window_; }
  void replace(HWND window) { window_ = window; }

 private:
  HWND window_;
};

// The record of one web view. Made by the build, consumed by the teardown that runs when it is
// destroyed (drop_webview). Move-only; a moved-from record tears nothing down.
class HostedWebView {
 public:
  HostedWebView() = default;
  HostedWebView(HostedWebView&& other) noexcept = default;
  HostedWebView& operator=(HostedWebView&& other) noexcept;
  HostedWebView(const HostedWebView&) = delete;
  HostedWebView& operator=(const HostedWebView&) = delete;
  ~HostedWebView();

  std::string id;
  std::optional<DropTargetSet> drop_targets;
  ComPtr<abi::ICoreWebView2Controller> controller;
  ComPtr<abi::ICoreWebView2> webview;
  ComPtr<abi::ICoreWebView2Environment> environment;
  ParentCell parent;
  HWND container = nullptr;
};

// The teardown: closes the controller, detaches and removes the parent hook, then releases
// id, controller, core web view, environment and drop targets in that order.
void drop_webview(HostedWebView& webview);

}  // namespace webview::webview2
