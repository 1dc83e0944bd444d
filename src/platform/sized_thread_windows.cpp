/*
 * Runs a callable on a Windows thread with a chosen stack size and blocks until it ends. The
 * callable and the wide name sit in a ThreadStart owned by the calling frame, which stays in place
 * until the wait returns, so the new thread may use it by plain pointer.
 */
#include <windows.h>

#include <memory>

#include "base/utf16.h"
#include "src/platform/sized_thread.h"

namespace kivo::platform {

namespace {

struct ThreadStart {
  std::move_only_function<void()> body;
  std::wstring name;
};

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Names the thread where the system can (Windows 10 1607 and later).
void name_current_thread(const std::wstring& name) {
  // Looked up at run time, because a direct import would keep the program from loading on systems
  // without the function. A missing function just leaves the thread unnamed.
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set_description = reinterpret_cast<SetThreadDescriptionFunction>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description != nullptr) set_description(::GetCurrentThread(), name.c_str());
}

DWORD WINAPI sized_thread_main(LPVOID argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  name_current_thread(start->name);
  start->body();
  return 0;
}

std::string last_error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The system allocated this buffer, so LocalFree must release it; after a failed call it is null
  // and `length` is 0, which gives an empty text.
  std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(buffer, &::LocalFree);
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
    text.pop_back();
  return base::wide_to_utf8(text);
}

}  // namespace

std::expected<void, std::string> run_on_sized_thread(std::size_t stack_bytes, std::string_view name,
                                                     std::move_only_function<void()> body) {
  auto start =
      std::make_unique<ThreadStart>(ThreadStart{std::move(body), base::utf8_to_wide(name)});
  // With this flag `stack_bytes` is the reserved size, the limit the stack can grow to; without it
  // the number would set the memory committed at the start.
  HANDLE thread = ::CreateThread(nullptr, stack_bytes, sized_thread_main, start.get(),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected(last_error_text(::GetLastError()));
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

}  // namespace kivo::platform
