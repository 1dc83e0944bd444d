#pragma once

#include "framework/core/invoke.h"

namespace kivo {

// The application's command handler. Answers false, leaving the call to the framework, when
// the name is none of the shell's 32 commands. Otherwise it owns the call: a sync command is
// answered before it returns, an async one by a task of the run time.
bool command_dispatcher(hostkit::Invoke& invoke);

}  // namespace kivo
