/*
 * Blocks until the thread has a message, then dispatches it and tells the waiting loop whether to
 * go on.
 */
#include "webview/webview2/message_wait.h"

namespace webview::webview2 {

PumpResult pump_one_message() {
  MSG msg{};
  BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  if (got == -1) return PumpResult::Failed;
  if (got == 0) return PumpResult::Quit;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return PumpResult::Dispatched;
}

}  // namespace webview::webview2
