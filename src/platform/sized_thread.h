#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace kivo::platform {

// Runs `body` on a new thread with a stack of `stack_bytes` and the name `name`, and waits
// for it to end. The body must not let an exception escape. The error is the system's reason
// when the thread cannot be started (the body then never runs).
std::expected<void, std::string> run_on_sized_thread(std::size_t stack_bytes, std::string_view name,
                                                     std::move_only_function<void()> body);

}  // namespace kivo::platform
