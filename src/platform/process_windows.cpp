// asio brings the socket headers, which must come before windows.h.
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/windows/object_handle.hpp>

#include <windows.h>

#include <fmt/format.h>

#include "base/native/unique_handle.h"
#include "base/utf16.h"
#include "src/platform/process.h"

namespace kivo::platform {

using base::native::UniqueHandle;

namespace {

std::string os_error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return fmt::format("{} (os error {})", base::wide_to_utf8(text), error);
}

// Quotes one argument so that the program's C runtime splits it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line.push_back(*it);
  }
  line.push_back(L'"');
}

std::wstring command_line(std::string_view program, std::span<const std::string> args) {
  std::wstring line;
  append_quoted(line, base::utf8_to_wide(program));
  for (const auto& arg : args) {
    line.push_back(L' ');
    append_quoted(line, base::utf8_to_wide(arg));
  }
  return line;
}

UniqueHandle open_null_input() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr));
}

std::string drain(HANDLE handle) {
  std::string data;
  char buffer[8192];
  DWORD got = 0;
  while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    data.append(buffer, got);
  }
  return data;
}

std::expected<PROCESS_INFORMATION, std::string> create(std::string_view program,
                                                       std::span<const std::string> args,
                                                       HANDLE input, HANDLE output, HANDLE error,
                                                       DWORD flags) {
  std::wstring line = command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // A detached program gets no handles of ours; a captured one gets exactly the three.
  const bool redirect = input != nullptr;
  if (redirect) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
  }
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, redirect ? TRUE : FALSE, flags,
                        nullptr, nullptr, &startup, &info)) {
    return std::unexpected(os_error_text(::GetLastError()));
  }
  return info;
}

}  // namespace

std::expected<void, std::string> start_detached(std::string_view program,
                                                std::span<const std::string> args) {
  auto info = create(program, args, nullptr, nullptr, nullptr, 0);
  if (!info) return std::unexpected(info.error());
  ::CloseHandle(info->hThread);
  ::CloseHandle(info->hProcess);
  return {};
}

namespace {

// A file in the temporary folder for one output stream, removed once the last holder closes
// it: the program writes through the handle it inherits, so it never meets a closed pipe.
std::expected<UniqueHandle, std::string> output_file() {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (::GetTempPathW(MAX_PATH, folder) == 0 || ::GetTempFileNameW(folder, L"kvo", 0, name) == 0) {
    return std::unexpected(os_error_text(::GetLastError()));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle file(::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!file || file.get() == INVALID_HANDLE_VALUE) {
    (void)file.release();
    return std::unexpected(os_error_text(::GetLastError()));
  }
  return file;
}

// The program and this handle share one file position: read from the start.
std::string read_whole(HANDLE file) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return {};
  return drain(file);
}

}  // namespace

asio::awaitable<std::expected<ProcessOutput, std::string>> run_and_capture(
    std::string program, std::vector<std::string> args) {
  auto out = output_file();
  if (!out) co_return std::unexpected(out.error());
  auto err = output_file();
  if (!err) co_return std::unexpected(err.error());
  UniqueHandle input = open_null_input();
  auto info = create(program, args, input.get(), out->get(), err->get(), CREATE_NO_WINDOW);
  if (!info) co_return std::unexpected(info.error());
  UniqueHandle thread(info->hThread);

  // The process handle becomes the wait's: it is closed with it.
  asio::windows::object_handle end(co_await asio::this_coro::executor, info->hProcess);
  co_await end.async_wait(asio::use_awaitable);
  DWORD code = 0;
  if (!::GetExitCodeProcess(end.native_handle(), &code)) {
    co_return std::unexpected(os_error_text(::GetLastError()));
  }
  ProcessOutput output;
  output.exit_code = static_cast<int>(code);
  output.standard_output = read_whole(out->get());
  output.standard_error = read_whole(err->get());
  co_return output;
}

}  // namespace kivo::platform
