/*
 * Declares the plain record of environment settings and the factory that wraps it in a COM object.
 * A default record is usable as it stands: its texts are empty and its switches are off, apart
 * from tracking prevention.
 */
#pragma once

#include <string>

#include "base/native/com_ptr.h"
#include "webview/webview2/abi/webview2_abi.h"

namespace webview::webview2 {

using base::native::ComPtr;

// The values of the environment-options object the host hands to the loader.
struct EnvironmentOptionValues {
  std::wstring additional_browser_arguments;
  std::wstring language;
  std::wstring target_compatible_browser_version;
  bool allow_single_sign_on = false;
  bool exclusive_user_data_folder_access = false;
  bool custom_crash_reporting = false;
  // The one switch that starts on, so a caller must turn it off explicitly.
  bool enable_tracking_prevention = true;
  bool browser_extensions_enabled = false;
  int channel_search_kind = 0;
  int release_channels = 15;
  int scroll_bar_style = 0;
};

ComPtr<abi::ICoreWebView2EnvironmentOptions> make_environment_options(
    EnvironmentOptionValues values);

}  // namespace webview::webview2
