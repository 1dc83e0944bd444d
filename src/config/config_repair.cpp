#include "src/config/config_repair.h"

#include <algorithm>
#include <string>

#include "base/uuid.h"
#include "base/white_space.h"

namespace kivo {

bool ensure_project_id(LocalProjectConfig& project) {
  if (!base::is_blank(project.id)) return false;
  project.id = base::new_uuid_v4();
  return true;
}

namespace {

// Keeps the first list entry with the active project's path equal to it; without such an
// entry the active project is appended. Paths compare byte for byte.
bool mirror_active_project(AppConfig& config) {
  const LocalProjectConfig& active = *config.local_project;
  auto entry =
      std::find_if(config.local_projects.begin(), config.local_projects.end(),
                   [&active](const LocalProjectConfig& p) { return p.path == active.path; });
  if (entry == config.local_projects.end()) {
    config.local_projects.push_back(clone_local_project(active));
    return true;
  }
  if (*entry == active) return false;
  *entry = clone_local_project(active);
  return true;
}

}  // namespace

RepairOutcome repair_app_config(AppConfig& config) {
  bool changed = false;
  for (LocalProjectConfig& project : config.local_projects) {
    changed = ensure_project_id(project) || changed;
  }
  if (config.local_project) {
    changed = ensure_project_id(*config.local_project) || changed;
    changed = mirror_active_project(config) || changed;
  }
  if (base::is_blank(config.node_id)) {
    config.node_id = std::string(NODE_ID_PREFIX) + base::new_uuid_v4();
    return {.save = true};
  }
  return {.save = changed};
}

}  // namespace kivo
