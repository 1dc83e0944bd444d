#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit {

// The id under which pages address a resource: a positive 32-bit number, never reused while
// the application runs.
using ResourceId = std::uint32_t;

// Something the framework holds for pages until they close it (an image, a menu, a tray icon).
// `kind` names it in error texts ("image", "menu").
class Resource {
 public:
  virtual ~Resource() = default;
  virtual std::string_view kind() const = 0;
};

// The application's resources by id. Every operation may be called from any thread; a
// resource stays alive while anyone holds the pointer `get` gave, even after `close`.
class ResourceTable {
 public:
  // Adds a resource and answers its new id. Ids are never reused; after 2^32 - 1 additions the
  // table refuses to add more (an error, not a wrap onto live ids).
  std::expected<ResourceId, std::string> add(std::shared_ptr<Resource> resource);

  // The resource with this id, of the kind T; an error text names the id when there is none
  // or it is of another kind.
  template <typename T>
  std::expected<std::shared_ptr<T>, std::string> get(ResourceId id) const;

  // Removes the resource; an error when the id is not in the table (closed already or never
  // added). Its owner is released outside the table's lock.
  std::expected<void, std::string> close(ResourceId id);

  // The ids in use, ascending.
  std::vector<ResourceId> ids() const;
  // Drops every resource (the application is being released).
  void clear();

 private:
  std::expected<std::shared_ptr<Resource>, std::string> find(ResourceId id) const;
  static std::string wrong_kind_text(ResourceId id, std::string_view expected,
                                     std::string_view actual);

  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId last_ = 0;
};

template <typename T>
std::expected<std::shared_ptr<T>, std::string> ResourceTable::get(ResourceId id) const {
  auto found = find(id);
  if (!found) return std::unexpected(std::move(found.error()));
  auto typed = std::dynamic_pointer_cast<T>(*found);
  if (!typed) return std::unexpected(wrong_kind_text(id, T::KIND, (*found)->kind()));
  return typed;
}

}  // namespace hostkit
