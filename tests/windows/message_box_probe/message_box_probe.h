#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace kivo::testing {

// What a message box showed.
struct ShownMessageBox {
  std::wstring title;
  std::wstring text;
};

// Waits until a message box of the process `process_id` shows, reads its title and text and
// presses its button `button` (IDOK, IDYES, ...); nothing when none showed in time.
std::optional<ShownMessageBox> answer_message_box(DWORD process_id, WORD button,
                                                  std::chrono::milliseconds timeout);

// How many message boxes of the process `process_id` show now.
int shown_message_boxes(DWORD process_id);

}  // namespace kivo::testing
