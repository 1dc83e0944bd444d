#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo::windows_e2e {

// kivo-desktop.exe started from a folder of its own, with the fake runtime beside it as its
// loader library and the fake's page engine logging to a file of that folder. Ended (if still
// running) and its folder removed when the object goes.
class ProgramUnderWine {
 public:
  // `environment`: variables set for the program (FAKE_WEBVIEW2_WITHHOLD, ...).
  explicit ProgramUnderWine(const std::map<std::wstring, std::wstring>& environment = {});
  ~ProgramUnderWine();
  ProgramUnderWine(const ProgramUnderWine&) = delete;
  ProgramUnderWine& operator=(const ProgramUnderWine&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD process_id() const { return process_id_; }
  // The exit code once the program ended within the timeout.
  std::optional<DWORD> wait_for_exit(std::chrono::milliseconds timeout);

  // What the page engine logged so far, one JSON object an entry.
  std::vector<nlohmann::json> page_log() const;
  // Waits until a logged entry satisfies `predicate` and answers it.
  std::optional<nlohmann::json> wait_for_entry(
      const std::function<bool(const nlohmann::json&)>& predicate,
      std::chrono::milliseconds timeout) const;
  // Has the page make a page call; false when the page engine could not be reached.
  bool page_call(const std::string& command, const nlohmann::json& args = nlohmann::json::object());
  // The program's visible top-level window with this title, or null.
  HWND window_titled(const std::wstring& title) const;

 private:
  std::filesystem::path folder_;
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
};

// The program's configuration file in the prefix's per-user folder, and the window-state file;
// both are removed before and after each case.
std::filesystem::path config_file();
std::filesystem::path window_state_file();

// Waits until `done` answers true, polling every 50 ms.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace kivo::windows_e2e
