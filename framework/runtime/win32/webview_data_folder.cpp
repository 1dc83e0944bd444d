/*
 * Joins the per-user local data folder and the identifier into one path, after checking that the
 * identifier is a single plain folder name; the result is a path and no folder is created here.
 */
#include "framework/runtime/win32/webview_data_folder.h"

#include <algorithm>

#include "base/user_folders.h"

namespace hostkit::win32 {
namespace {

// Bytes below 0x20 and from 0x7F up fail as well, so "my app" passes while "a/b", a name with a
// tab or one with an accented letter does not.
bool names_one_folder(std::string_view identifier) {
  if (identifier.empty() || identifier == "." || identifier == "..") return false;
  return std::all_of(identifier.begin(), identifier.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F &&
           std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos;
  });
}

}  // namespace

std::optional<std::filesystem::path> default_webview_data_folder(std::string_view identifier) {
  if (!names_one_folder(identifier)) return std::nullopt;
  auto folder = base::user_folder(base::UserFolder::LocalData);
  if (!folder) return std::nullopt;
  // The identifier is printable ASCII here, so its narrow form converts unchanged.
  return *folder / std::filesystem::path(std::string(identifier));
}

}  // namespace hostkit::win32
