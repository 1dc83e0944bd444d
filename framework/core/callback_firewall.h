#pragma once

#include <exception>
#include <string_view>

#include <fmt/format.h>

#include "base/stderr_line.h"

namespace hostkit {

// The boundary of every callback a runtime makes into the core: nothing unwinds into the
// platform's loop; a failure becomes one line on standard error ("<runtime>: <what> failed").
template <typename F>
void callback_firewall(std::string_view runtime, std::string_view what, F&& callback) {
  try {
    callback();
  } catch (const std::exception& e) {
    base::write_stderr_line(fmt::format("{}: {} failed: {}", runtime, what, e.what()));
  } catch (...) {
    base::write_stderr_line(fmt::format("{}: {} failed", runtime, what));
  }
}

}  // namespace hostkit
