#include "framework/runtime/win32/system_opener.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "base/native/com_ptr.h"
#include "framework/runtime/win32/com_apartment.h"

namespace hostkit::win32 {

using base::native::to_wide;

std::wstring quote_command_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each is doubled, and the quote
    // escaped.
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote must not be escaped by trailing backslashes.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::expected<void, std::string> open_with_system_handler(const std::string& target,
                                                          const std::optional<std::string>& with) {
  using base::native::to_wide;
  if (target.empty()) return std::unexpected("nothing to open");
  // The shell's handlers may use COM on this thread.
  ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HINSTANCE result = nullptr;
  if (with) {
    // The target stays one argument, whatever it holds.
    result = ShellExecuteW(nullptr, L"open", to_wide(*with).c_str(),
                           quote_command_argument(to_wide(target)).c_str(), nullptr, SW_SHOWNORMAL);
  } else {
    result =
        ShellExecuteW(nullptr, L"open", to_wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  const auto code = reinterpret_cast<INT_PTR>(result);
  if (code > 32) return {};
  return std::unexpected(fmt::format("the system could not open `{}` (error {})", target, code));
}

}  // namespace hostkit::win32
