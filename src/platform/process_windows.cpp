/*
 * Starts programs through CreateProcessW, which takes one command line instead of an argument
 * array, so the arguments are quoted and joined first. Both entry points go through `create`: the
 * detached start passes no handles and lets go of the process at once, the captured run passes a
 * null input and two pipe ends. The captured run then closes its own write ends, reads both pipes
 * to their end and asks for the exit code last.
 */
#include <windows.h>

#include <fmt/format.h>

#include <thread>

#include "base/native/unique_handle.h"
#include "base/utf16.h"
#include "src/platform/process.h"

namespace kivo::platform {

using base::native::UniqueHandle;

namespace {

// The system allocates the message buffer, which must go back through LocalFree. Messages end in a
// line break, trimmed here so that the number follows on the same line; an error without a message
// still yields its number.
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
  // An empty argument must be quoted, as it would otherwise vanish from the line; it becomes two
  // quotation marks.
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
      // Doubled backslashes stand for themselves and the extra one escapes the quote: one
      // backslash before a quote becomes three.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      // Backslashes that no quote follows are literal and stay as they are.
      line.append(backslashes, L'\\');
    }
    line.push_back(*it);
  }
  line.push_back(L'"');
}

// The program comes first because `create` passes no separate application name; the system takes
// it from the start of this line.
std::wstring command_line(std::string_view program, std::span<const std::string> args) {
  std::wstring line;
  append_quoted(line, base::utf8_to_wide(program));
  for (const auto& arg : args) {
    line.push_back(L' ');
    append_quoted(line, base::utf8_to_wide(arg));
  }
  return line;
}

// Opened as inheritable, since the child receives this handle as its standard input.
UniqueHandle open_null_input() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr));
}

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

std::expected<Pipe, std::string> make_output_pipe() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) {
    return std::unexpected(os_error_text(::GetLastError()));
  }
  Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
  // Only the child's end may be inherited.
  ::SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// ReadFile fails once the last write end is closed, which is the normal end here. Any other
// failure ends the loop too, and what was read so far is returned.
std::string drain(HANDLE handle) {
  std::string data;
  char buffer[8192];
  DWORD got = 0;
  while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    data.append(buffer, got);
  }
  return data;
}

// On success the caller owns both handles in the result, process and thread, and must close them.
std::expected<PROCESS_INFORMATION, std::string> create(std::string_view program,
                                                       std::span<const std::string> args,
                                                       HANDLE input, HANDLE output, HANDLE error,
                                                       DWORD flags) {
  // CreateProcessW may write into the command line, so it needs a modifiable buffer of its own.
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
  // A null input turns redirection and handle inheritance off.
  auto info = create(program, args, nullptr, nullptr, nullptr, 0);
  if (!info) return std::unexpected(info.error());
  ::CloseHandle(info->hThread);
  ::CloseHandle(info->hProcess);
  return {};
}

std::expected<ProcessOutput, std::string> run_and_capture(std::string_view program,
                                                          std::span<const std::string> args) {
  auto out = make_output_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_output_pipe();
  if (!err) return std::unexpected(err.error());
  UniqueHandle input = open_null_input();
  auto info =
      create(program, args, input.get(), out->write.get(), err->write.get(), CREATE_NO_WINDOW);
  // Closed even when the start failed. While a write end stays open here, `drain` does not see the
  // end of the stream.
  out->write.reset();
  err->write.reset();
  if (!info) return std::unexpected(info.error());
  UniqueHandle process(info->hProcess);
  UniqueHandle thread(info->hThread);

  // Both streams are drained together so that a program filling one pipe never stalls.
  ProcessOutput output;
  // The two threads write different members of `output`, and the join comes before anything else
  // reads them.
  std::thread error_reader([&] { output.standard_error = drain(err->read.get()); });
  output.standard_output = drain(out->read.get());
  error_reader.join();

  // A program can close its streams and keep running, so the end of both pipes does not replace
  // this wait.
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
    return std::unexpected(os_error_text(::GetLastError()));
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) {
    return std::unexpected(os_error_text(::GetLastError()));
  }
  // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
  output.exit_code = static_cast<int>(code);
  return output;
}

}  // namespace kivo::platform
