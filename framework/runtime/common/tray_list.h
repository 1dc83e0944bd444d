#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/tray.h"

namespace hostkit::runtime {

// A runtime's tray icons, each a platform object with id() and update(TrayChange). Ids are
// unique; every operation names the icon by id.
template <typename Tray>
class TrayList {
 public:
  // Refuses an id that is taken; otherwise keeps the icon and answers it.
  std::expected<Tray*, std::string> add(std::unique_ptr<Tray> tray) {
    if (find(tray->id()) != nullptr) {
      return std::unexpected(fmt::format("a tray `{}` exists", tray->id()));
    }
    trays_.push_back(std::move(tray));
    return trays_.back().get();
  }
  bool contains(const std::string& id) const { return find(id) != nullptr; }
  std::expected<void, std::string> update(const std::string& id, const TrayChange& change) {
    Tray* tray = find(id);
    if (tray == nullptr) return missing(id);
    return tray->update(change);
  }
  std::expected<void, std::string> remove(const std::string& id) {
    if (std::erase_if(trays_, [&](const auto& tray) { return tray->id() == id; }) == 0) {
      return missing(id);
    }
    return {};
  }
  Tray* find(const std::string& id) const {
    const auto found = std::find_if(trays_.begin(), trays_.end(),
                                    [&](const auto& tray) { return tray->id() == id; });
    return found == trays_.end() ? nullptr : found->get();
  }
  std::size_t size() const { return trays_.size(); }
  void clear() { trays_.clear(); }
  auto begin() { return trays_.begin(); }
  auto end() { return trays_.end(); }
  auto begin() const { return trays_.begin(); }
  auto end() const { return trays_.end(); }

 private:
  static std::unexpected<std::string> missing(const std::string& id) {
    return std::unexpected(fmt::format("no tray icon `{}`", id));
  }
  std::vector<std::unique_ptr<Tray>> trays_;
};

}  // namespace hostkit::runtime
