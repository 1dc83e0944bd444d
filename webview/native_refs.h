#pragma once

namespace webview {

// Engine objects that some contract values carry (the opener of a popup, a web view that
// receives a popup's page, a reusable browser environment). The portable layer only passes
// them along; each backend completes these types in its own folder and creates the shared
// pointers, so the deleter that releases the engine reference is the backend's.
struct NativeWebView;
struct NativeEnvironment;

}  // namespace webview
