#include "framework/runtime/win32/webview_data_folder.h"

#include <windows.h>
// windows.h first: the shell headers rely on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>

namespace hostkit::win32 {
namespace {

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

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
  wchar_t* raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  // The text is allocated even on some failures, so it is always freed.
  std::unique_ptr<wchar_t, CoTaskMemDeleter> folder(raw);
  if (FAILED(hr) || !folder) return std::nullopt;
  // The identifier is printable ASCII here, so its narrow form converts unchanged.
  return std::filesystem::path(folder.get()) / std::filesystem::path(std::string(identifier));
}

}  // namespace hostkit::win32
