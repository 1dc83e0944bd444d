/*
 * Keeps shared pointers to resources in a map ordered by id, with one mutex guarding the map and
 * the id counter. Lookups copy the pointer out under the lock, so a caller can go on using a
 * resource that another thread closes. Removal moves pointers out of the map first, so that
 * destructors run once the mutex is free.
 */
#include "framework/core/resource_table.h"

#include <fmt/format.h>

#include <limits>

namespace hostkit {

std::expected<ResourceId, std::string> ResourceTable::add(std::shared_ptr<Resource> resource) {
  if (!resource) return std::unexpected(std::string("no resource to add"));
  std::lock_guard lock(mutex_);
  // Checked before the increment, since an unsigned counter would wrap to 0 and then reach ids
  // still in use. A refused call changes nothing.
  if (last_ == std::numeric_limits<ResourceId>::max()) {
    return std::unexpected(std::string("the resource table has no ids left"));
  }
  const ResourceId id = ++last_;
  resources_.emplace(id, std::move(resource));
  return id;
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::find(ResourceId id) const {
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(id);
  if (found == resources_.end())
    return std::unexpected(fmt::format("resource id {} not found", id));
  return found->second;
}

std::string ResourceTable::wrong_kind_text(ResourceId id, std::string_view expected,
                                           std::string_view actual) {
  return fmt::format("resource id {} holds a resource of kind `{}`, not `{}`", id, actual,
                     expected);
}

std::expected<void, std::string> ResourceTable::close(ResourceId id) {
  // Declared outside the locked block so that the last reference may drop after unlocking; a
  // destructor that calls back into the table would otherwise deadlock on the non-recursive mutex.
  std::shared_ptr<Resource> released;
  {
    std::lock_guard lock(mutex_);
    const auto found = resources_.find(id);
    if (found == resources_.end()) {
      return std::unexpected(fmt::format("resource id {} not found", id));
    }
    released = std::move(found->second);
    resources_.erase(found);
  }
  return {};
}

std::vector<ResourceId> ResourceTable::ids() const {
  std::lock_guard lock(mutex_);
  std::vector<ResourceId> ids;
  ids.reserve(resources_.size());
  for (const auto& [id, resource] : resources_)
    ids.push_back(id);
  return ids;
}

void ResourceTable::clear() {
  // Must stay above the lock: locals are destroyed in reverse order, so the mutex is released
  // first. The id counter is left alone, so ids stay unique after a clear.
  std::map<ResourceId, std::shared_ptr<Resource>> released;
  std::lock_guard lock(mutex_);
  released.swap(resources_);
  // `released` is destroyed after the lock: a resource's owner may use the table.
}

}  // namespace hostkit
