/*
 * Runs a copy of the program in a temporary folder of its own and lets tests watch and drive it
 * from outside. The constructor fills the folder, points the page log into it through the
 * environment and starts the process; the destructor undoes both. In between, tests read the log
 * file, look for windows by owning process id, or send a page call as a WM_COPYDATA message. Waits
 * on the log and on the page's window poll through eventually, while wait_for_exit waits on the
 * process handle. If the start failed the handle stays null, so tests check started first.
 */
#include "tests/windows/program/program_under_wine.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace kivo::windows_e2e {
namespace {

namespace fs = std::filesystem;

// The build hands over its own (Unix) paths; the drive Z: is the whole Unix tree under Wine.
fs::path build_path(const char* path) {
  std::string text = path;
  // "/out/a.exe" becomes "Z:\out\a.exe"; a path without a leading slash keeps its start and only
  // has its slashes turned.
  if (text.starts_with("/")) text = "Z:" + text;
  for (char& c : text)
    if (c == '/') c = '\\';
  return fs::path(text);
}

fs::path known_folder(const KNOWNFOLDERID& id) {
  wchar_t* raw = nullptr;
  SHGetKnownFolderPath(id, 0, nullptr, &raw);
  // A failed lookup leaves raw null and gives an empty path.
  fs::path out = raw ? fs::path(raw) : fs::path();
  CoTaskMemFree(raw);
  return out;
}

fs::path new_folder() {
  wchar_t temp[MAX_PATH]{};
  GetTempPathW(MAX_PATH, temp);
  for (int attempt = 0;; ++attempt) {
    fs::path folder =
        fs::path(temp) / ("kivo-program-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
    std::error_code error;
    // create_directory answers true only when it made the folder itself, so a name already taken
    // leads to another try with the next number.
    if (fs::create_directory(folder, error)) return folder;
  }
}

// The environment block of this process with `changes` applied.
std::wstring environment_block(const std::map<std::wstring, std::wstring>& changes) {
  std::map<std::wstring, std::wstring> variables;
  std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> own(GetEnvironmentStringsW(),
                                                                   &FreeEnvironmentStringsW);
  // The block is a run of null-terminated texts closed by an empty one, which ends the loop.
  for (const wchar_t* entry = own.get(); entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // The search skips the first character because Windows keeps entries such as "=C:=C:\dir",
    // whose name "=C:" itself begins with an equals sign.
    const auto equals = text.find(L'=', 1);
    if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes)
    variables[name] = value;
  std::wstring block;
  for (const auto& [name, value] : variables)
    block += name + L"=" + value + L'\0';
  // This second null closes the block: A=1 and B=2 give "A=1\0B=2\0\0".
  block += L'\0';
  return block;
}

struct WindowSearch {
  DWORD process_id;
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK look_for_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
  wchar_t title[256]{};
  GetWindowTextW(window, title, 256);
  if (search->title == title) {
    search->found = window;
    // FALSE stops the enumeration at the first match. EnumWindows then answers FALSE as well, so
    // window_titled goes by found and not by that result.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

ProgramUnderWine::ProgramUnderWine(const std::map<std::wstring, std::wstring>& environment)
    : folder_(new_folder()) {
  const fs::path program = folder_ / "kivo-desktop.exe";
  fs::copy_file(build_path(KIVO_PROGRAM_PATH), program);
  fs::copy_file(build_path(KIVO_FAKE_RUNTIME_PATH), folder_ / "WebView2Loader.dll");
  std::map<std::wstring, std::wstring> variables = environment;
  // Set after the caller's variables are copied, so page_log reads the right file even if the
  // caller named another.
  variables[L"FAKE_WEBVIEW2_PAGE_LOG"] = (folder_ / "page.log").wstring();
  std::wstring block = environment_block(variables);
  // Quoted because the temporary path may hold spaces, and kept in a string of its own because
  // CreateProcessW may write to the command line.
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                     CREATE_UNICODE_ENVIRONMENT, block.data(), folder_.c_str(), &startup, &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    process_id_ = info.dwProcessId;
  }
}

ProgramUnderWine::~ProgramUnderWine() {
  if (process_ != nullptr) {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 99);
      // TerminateProcess returns before the process is gone, and Windows does not delete the file
      // of a running program, so the folder has to wait for the end.
      WaitForSingleObject(process_, 10000);
    }
    CloseHandle(process_);
  }
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code error;
  fs::remove_all(folder_, error);
}

std::optional<DWORD> ProgramUnderWine::wait_for_exit(std::chrono::milliseconds timeout) {
  if (process_ == nullptr) return std::nullopt;
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  // Asked for only after the handle is signalled, so the code is the final one and not
  // STILL_ACTIVE.
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

std::vector<nlohmann::json> ProgramUnderWine::page_log() const {
  std::ifstream in(folder_ / "page.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<nlohmann::json> entries;
  // Only whole lines: the program may be writing the last one.
  const std::string all = text.str();
  size_t start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    // With exceptions switched off, a line that is not JSON comes back discarded and is skipped.
    auto entry = nlohmann::json::parse(all.substr(start, end - start), nullptr, false);
    if (!entry.is_discarded()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<nlohmann::json> ProgramUnderWine::wait_for_entry(
    const std::function<bool(const nlohmann::json&)>& predicate,
    std::chrono::milliseconds timeout) const {
  std::optional<nlohmann::json> found;
  eventually(
      [&] {
        // Each try reads the log again from its start, so an entry written before the call counts
        // too, and the earliest match wins.
        for (auto& entry : page_log()) {
          if (predicate(entry)) {
            found = std::move(entry);
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

bool ProgramUnderWine::page_call(const std::string& command, const nlohmann::json& args) {
  HWND control = nullptr;
  eventually(
      [&] {
        // Message-only windows are not listed by EnumWindows, so they are walked under
        // HWND_MESSAGE, each search going on from the window found last.
        for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, L"FakeWebView2PageControl",
                                                  nullptr)) != nullptr;) {
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (owner == process_id_) {
            control = w;
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(20));
  if (control == nullptr) return false;
  const std::string text = nlohmann::json{{"call", command}, {"args", args}}.dump();
  COPYDATASTRUCT data{};
  data.dwData = 1;
  // The length leaves out the closing null, so the receiver has to go by cbData.
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = const_cast<char*>(text.data());
  DWORD_PTR answer = 0;
  // Zero means the message timed out or could not be delivered; the answer is the window's own
  // verdict. Both must be good.
  return SendMessageTimeoutW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG, 20000, &answer) != 0 &&
         answer == TRUE;
}

HWND ProgramUnderWine::window_titled(const std::wstring& title) const {
  WindowSearch search{process_id_, title};
  EnumWindows(look_for_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

fs::path config_file() {
  return known_folder(FOLDERID_RoamingAppData) / "kivo" / "kivo-desktop" / "config" / "config.json";
}

fs::path window_state_file() {
  return known_folder(FOLDERID_RoamingAppData) / "ai.kivo.chat" / ".window-state.json";
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tried before the clock is read, so it runs at least once even with a timeout
  // of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace kivo::windows_e2e
