#pragma once

#include <memory>
#include <optional>

#include "base/poisonable_lock.h"
#include "framework/url/url.h"
#include "src/config/app_config.h"
#include "src/platform/append_file.h"

namespace kivo {

// The shell's one managed state. Every field has its own lock so unrelated operations never
// wait for each other. Lock order: an operation needing both `config` and `config_exists`
// takes `config` first and keeps it while it takes `config_exists`; no operation holds any
// other two of these locks at once. A lock left marked by a failed holder makes every later
// attempt a fatal error (the frontend log's writer alone skips the file instead).
struct ConfigState {
  explicit ConfigState(bool debug_mode);
  // Hands the values over to the managed-state registry; only valid before the state is
  // shared, which is the only time the framework moves it.
  ConfigState(ConfigState&& other);
  ConfigState& operator=(ConfigState&&) = delete;

  base::PoisonableRwLock<AppConfig> config;
  base::PoisonableRwLock<std::optional<hostkit::url::Url>> current_page_origin;
  base::PoisonableRwLock<std::optional<hostkit::url::Url>> current_page_url;
  base::PoisonableMutex<std::unique_ptr<platform::AppendFile>> frontend_log;
  base::PoisonableRwLock<bool> config_exists;
  base::PoisonableRwLock<std::optional<bool>> last_reachable;
  // Decided once before the state exists; never written afterwards, so it needs no lock.
  const bool debug;
};

}  // namespace kivo
