#pragma once

#include <memory>
#include <optional>
#include <variant>

#include "webview/native_refs.h"

namespace webview {

// Which end of a page load is reported.
enum class LoadPhase { Started, Finished };

struct PopupSize {
  double width = 0;
  double height = 0;
};

struct PopupPosition {
  double left = 0;
  double top = 0;
};

// What the popup handler learns about a requested window. The handler owns both references.
struct PopupFeatures {
  std::optional<PopupSize> size;
  std::optional<PopupPosition> position;
  std::shared_ptr<NativeWebView> opener;
  std::shared_ptr<NativeEnvironment> environment;
};

// The popup handler's answer.
struct PopupAllow {};
struct PopupUseWebView {
  std::shared_ptr<NativeWebView> webview;
};
struct PopupDeny {};
using PopupDecision = std::variant<PopupAllow, PopupUseWebView, PopupDeny>;

}  // namespace webview
