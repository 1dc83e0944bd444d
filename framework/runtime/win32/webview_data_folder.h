#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace hostkit::win32 {

// The web engine's data folder of a window that names none: the per-user folder
// <local application data>\<identifier>. The engine's own default lies beside the program,
// which a per-machine installation cannot write to. Nothing when the identifier cannot name a
// single folder (empty, ".", "..", or holding a separator or a character Windows refuses in a
// name) or the system does not know the local application data folder.
std::optional<std::filesystem::path> default_webview_data_folder(std::string_view identifier);

}  // namespace hostkit::win32
