#pragma once

#include "src/config/app_config.h"

namespace kivo {

// Replaces a blank `id` (empty after trimming Unicode white space) with a new identifier;
// any other `id` stays as it is. True when the id was replaced.
bool ensure_project_id(LocalProjectConfig& project);

// What the start-up repair decided: whether the repaired configuration is to be saved.
struct RepairOutcome {
  bool save = false;
};

// Repairs a configuration read from config.json: every project gets an id, the active
// project is mirrored into the first list entry with its path (or appended), and a blank
// node_id gets a new "desktop-node-" identifier.
RepairOutcome repair_app_config(AppConfig& config);

}  // namespace kivo
