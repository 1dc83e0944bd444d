#pragma once

#include <memory>

#include "framework/core/plugin.h"

namespace hostkit::plugins {

// "os": platform, version, os_type, family, arch, exe_extension, locale and hostname queries,
// answered at once.
std::unique_ptr<Plugin> os_plugin();

}  // namespace hostkit::plugins
