/*
 * Reads arguments and environment variables through the wide Windows calls, checks the UTF-16 for
 * unpaired surrogates and only then converts it to UTF-8, so that invalid text yields none.
 */
#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "base/utf16.h"
#include "src/platform/environment.h"

namespace kivo::platform {

namespace {

// Unpaired surrogates make a wide text invalid Unicode.
std::optional<std::string> valid_text(std::wstring_view wide) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t unit = wide[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs a low one right after it: D83D DE00 passes and both units are
      // skipped, while D83D at the end or before a letter fails.
      if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return base::wide_to_utf8(wide);
}

// CommandLineToArgvW returns the pointer array and its strings as one block, so a single LocalFree
// releases everything.
struct LocalFreeDeleter {
  void operator()(LPWSTR* p) const { ::LocalFree(p); }
};

}  // namespace

std::vector<std::optional<std::string>> command_line_arguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::optional<std::string>> arguments;
  int count = 0;
  std::unique_ptr<LPWSTR, LocalFreeDeleter> list(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!list) return arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(valid_text(list.get()[i]));
  return arguments;
}

std::optional<std::string> environment_text(const char* name) {
  const std::wstring wide_name = base::utf8_to_wide(name);
  ::SetLastError(ERROR_SUCCESS);
  const DWORD needed = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set to the empty text
  }
  std::wstring value(needed, L'\0');
  const DWORD written = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  // The first call counted the terminator, the second does not: for "abc" `needed` is 4 and
  // `written` is 3, so this drops the trailing null.
  value.resize(written);
  return valid_text(value);
}

}  // namespace kivo::platform
