#pragma once

#include <memory>

#include "framework/core/plugin.h"

namespace hostkit::plugins {

// "dialog": message boxes (commands "message", which also serves question and confirmation
// boxes) and folder picking ("open" with `directory`). File open and save dialogs answer that
// they are not supported.
std::unique_ptr<Plugin> dialog_plugin();

}  // namespace hostkit::plugins
