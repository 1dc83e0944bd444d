#include <windows.h>
// windows.h first: the other system headers rely on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "base/user_folders.h"

namespace base {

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

std::optional<std::filesystem::path> user_folder(UserFolder which) {
  return known_folder(which == UserFolder::Config ? FOLDERID_RoamingAppData
                                                  : FOLDERID_LocalAppData);
}

}  // namespace base
