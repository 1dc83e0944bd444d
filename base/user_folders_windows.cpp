/*
 * Answers folder queries through the known folders of the Windows shell, and finds the program's
 * folder from the path of its own module. user_folder is a fixed mapping from enumerators to
 * folder ids, and known_folder makes the call and owns the text it gets back.
 */
#include <windows.h>
// windows.h first: the other system headers rely on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <vector>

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
  // The path takes its own copy of the text before the deleter releases it.
  return std::filesystem::path(text.get());
}

}  // namespace

std::optional<std::filesystem::path> user_folder(UserFolder which) {
  switch (which) {
    // Config shares its folder with Data, and LocalData with Cache, so files kept under both of a
    // pair need distinct names.
    case UserFolder::Config:
    case UserFolder::Data:
      return known_folder(FOLDERID_RoamingAppData);
    case UserFolder::LocalData:
    case UserFolder::Cache:
      return known_folder(FOLDERID_LocalAppData);
    case UserFolder::Home:
      return known_folder(FOLDERID_Profile);
    case UserFolder::Audio:
      return known_folder(FOLDERID_Music);
    case UserFolder::Desktop:
      return known_folder(FOLDERID_Desktop);
    case UserFolder::Document:
      return known_folder(FOLDERID_Documents);
    case UserFolder::Download:
      return known_folder(FOLDERID_Downloads);
    case UserFolder::Picture:
      return known_folder(FOLDERID_Pictures);
    case UserFolder::Public:
      return known_folder(FOLDERID_Public);
    case UserFolder::Video:
      return known_folder(FOLDERID_Videos);
    case UserFolder::Template:
      return known_folder(FOLDERID_Templates);
    case UserFolder::Font:
    case UserFolder::Runtime:
    case UserFolder::Executable:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> program_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A length below the buffer size means the whole path fitted; a truncated path reports the
    // full buffer size instead. The buffer then doubles from 260 up to 33280 characters, and if
    // that is still too small the search gives up.
    if (length < buffer.size()) {
      const std::filesystem::path program(std::wstring(buffer.data(), length));
      if (!program.has_parent_path()) return std::nullopt;
      return program.parent_path();
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace base
