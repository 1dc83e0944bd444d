#include "framework/plugins/common/user_config_dir.h"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

namespace hostkit::plugins {
namespace {

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

}  // namespace

std::expected<std::filesystem::path, std::string> user_config_base_dir() {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  std::unique_ptr<wchar_t, CoTaskMemDeleter> path(raw);
  if (FAILED(result) || !path) {
    return std::unexpected(std::string("the roaming application-data folder is unknown"));
  }
  return std::filesystem::path(path.get());
}

}  // namespace hostkit::plugins
