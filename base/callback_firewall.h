#pragma once

#include <exception>
#include <string_view>

#include <fmt/format.h>

#include "base/stderr_line.h"

namespace base {

// The boundary of every callback that foreign code makes into ours (an event loop, a web
// engine, a window procedure, a COM method, a thread of a dialog): nothing unwinds into the
// foreign frames; a failure becomes one line on standard error ("<who>: <what> failed: ...").
// Returns false when the callback failed, so the caller can still give its defined answer.
template <typename F>
bool callback_firewall(std::string_view who, std::string_view what, F&& callback) noexcept {
  try {
    callback();
    return true;
  } catch (const std::exception& e) {
    try {
      write_stderr_line(fmt::format("{}: {} failed: {}", who, what, e.what()));
    } catch (...) {
      write_stderr_line("a callback failed");  // no memory left for the full line
    }
  } catch (...) {
    try {
      write_stderr_line(fmt::format("{}: {} failed", who, what));
    } catch (...) {
      write_stderr_line("a callback failed");
    }
  }
  return false;
}

}  // namespace base
