/*
 * Finds another process's message boxes by walking the top-level windows, then reads and answers
 * one or counts them all. Both public functions pass a Search through EnumWindows to look_at,
 * which does the matching and decides whether the walk goes on.
 */
#include "tests/windows/message_box_probe/message_box_probe.h"

#include <thread>

namespace kivo::testing {
namespace {

// The message box's text is a static control with this number.
constexpr int MESSAGE_TEXT_CONTROL = 0xFFFF;

struct Search {
  DWORD process_id;
  HWND found = nullptr;
  bool count_all = false;
  int count = 0;
};

BOOL CALLBACK look_at(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  // A box counts once it is shown: its texts are set while it is being made.
  HWND text = GetDlgItem(window, MESSAGE_TEXT_CONTROL);
  if (owner == search->process_id && std::wstring_view(name) == L"#32770" && text != nullptr &&
      IsWindowVisible(window) && GetWindowTextLengthW(text) > 0) {
    search->found = window;
    ++search->count;
    // FALSE ends the enumeration at the first box; counting has to go on to the last.
    return search->count_all ? TRUE : FALSE;
  }
  return TRUE;
}

std::wstring text_of(HWND window) {
  // The extra character is for the terminator GetWindowTextW writes; the resize drops it and fits
  // the text to what was really copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

std::optional<ShownMessageBox> answer_message_box(DWORD process_id, WORD button,
                                                  std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    Search search{process_id};
    EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      ShownMessageBox shown{text_of(search.found),
                            text_of(GetDlgItem(search.found, MESSAGE_TEXT_CONTROL))};
      // Posted after the texts are read, since the box may vanish once it is answered; posting
      // does not wait for the other process.
      PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      return shown;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

int shown_message_boxes(DWORD process_id) {
  Search search{process_id};
  search.count_all = true;
  EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
  return search.count;
}

}  // namespace kivo::testing
