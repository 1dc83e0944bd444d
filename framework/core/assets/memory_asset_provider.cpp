/*
 * Keeps assets and content-policy hashes in memory and answers look-ups from them. The add methods
 * return the provider itself, so calls can be chained, and the look-ups compare paths exactly as
 * given, without normalising them. Hash sources come from one global set plus one set per page
 * path.
 */
#include "framework/core/assets/memory_asset_provider.h"

#include <algorithm>
#include <memory>

namespace hostkit {

void MemoryAssetProvider::OwnedHashes::add(ContentPolicyHashKind kind, std::string source) {
  // Each text has its own heap allocation, so its address stays the same when the vector grows and
  // the entry in the other list keeps referring to it.
  texts.push_back(std::make_unique<std::string>(std::move(source)));
  hashes.push_back(ContentPolicyHash{kind, *texts.back()});
}

MemoryAssetProvider& MemoryAssetProvider::add_asset(std::string path, std::string_view content) {
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  // A path is stored once: adding it again replaces the bytes and keeps its place in the list.
  auto existing = std::find_if(assets_.begin(), assets_.end(),
                               [&](const auto& entry) { return entry.first == path; });
  if (existing != assets_.end()) {
    existing->second = std::move(bytes);
  } else {
    assets_.emplace_back(std::move(path), std::move(bytes));
  }
  return *this;
}

MemoryAssetProvider& MemoryAssetProvider::add_global_hash(ContentPolicyHashKind kind,
                                                          std::string source) {
  global_.add(kind, std::move(source));
  return *this;
}

MemoryAssetProvider& MemoryAssetProvider::add_page_hash(std::string path,
                                                        ContentPolicyHashKind kind,
                                                        std::string source) {
  pages_[std::move(path)].add(kind, std::move(source));
  return *this;
}

std::optional<std::vector<std::uint8_t>> MemoryAssetProvider::get_asset(
    std::string_view path) const {
  for (const auto& [stored_path, bytes] : assets_) {
    if (stored_path == path) return bytes;
  }
  return std::nullopt;
}

std::vector<StoredAsset> MemoryAssetProvider::list_assets() const {
  std::vector<StoredAsset> out;
  out.reserve(assets_.size());
  for (const auto& [path, bytes] : assets_)
    out.push_back(StoredAsset{path, bytes});
  return out;
}

PageHashSources MemoryAssetProvider::page_hash_sources(std::string_view path) const {
  PageHashSources sources{global_.hashes, {}};
  // A page without hashes of its own still gets the global ones, with an empty page list.
  if (auto page = pages_.find(path); page != pages_.end()) sources.page = page->second.hashes;
  return sources;
}

}  // namespace hostkit
