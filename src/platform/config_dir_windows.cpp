#include <windows.h>
// windows.h first: the shell headers rely on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "src/platform/config_dir.h"

namespace kivo::platform {

namespace {

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, 0, nullptr, &raw);
  // The folder text is allocated even on some failures, so it is always freed.
  std::unique_ptr<wchar_t, CoTaskMemDeleter> text(raw);
  if (FAILED(hr) || !text) return std::nullopt;
  return std::filesystem::path(text.get());
}

}  // namespace

std::optional<std::filesystem::path> per_user_config_dir(const ApplicationNames& names) {
  auto roaming = known_folder(FOLDERID_RoamingAppData);
  auto local = known_folder(FOLDERID_LocalAppData);
  if (!roaming || !local) return std::nullopt;
  // The names are ASCII, so their narrow form converts unchanged.
  return *roaming / std::filesystem::path(names.organization) /
         std::filesystem::path(names.application) / "config";
}

}  // namespace kivo::platform
