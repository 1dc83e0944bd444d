#pragma once

#include <stdexcept>
#include <string>

namespace base {

// A fatal error ends the operation that met it. The framework catches it at every boundary
// (command call, task, hook, callback), reports it and carries on with the process.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fatal(std::string message);

}  // namespace base
