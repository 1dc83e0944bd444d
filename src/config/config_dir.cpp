/*
 * Finds the per-user configuration directory and, on the way, moves a directory kept under the
 * earlier application names into its place. Until the result is cached, each lookup runs that
 * migration first; cache_app_config_dir does it once and publishes the answer, which
 * app_config_dir then returns without touching the file system. The move is a rename, with a
 * recursive copy as fallback whose helpers stop at the first error code.
 */
#include "src/config/config_dir.h"

#include <atomic>
#include <mutex>

#include "src/platform/config_dir.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

constexpr platform::ApplicationNames APP_NAMES{"app", "kivo", "kivo-desktop"};
constexpr platform::ApplicationNames LEGACY_APP_NAMES{"app", "sorn", "sorn-desktop"};

// `dir` is written once, inside the call_once, and app_config_dir reads it only after seeing
// `ready` true. An empty `dir` with `ready` set is a cached answer too: no directory could be
// named.
struct ConfigDirCache {
  std::once_flag once;
  std::atomic<bool> ready{false};
  std::optional<fs::path> dir;
};

ConfigDirCache& config_dir_cache() {
  static ConfigDirCache cache;
  return cache;
}

std::optional<fs::path> compute_app_config_dir() {
  auto dir = platform::per_user_config_dir(APP_NAMES);
  if (dir) migrate_legacy_config_dir(*dir);
  return dir;
}

// True when the path's metadata can be read (links followed).
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

std::expected<void, std::error_code> create_parent_if_missing(const fs::path& path) {
  std::error_code ec;
  const fs::path parent = path.parent_path();
  // A bare file name has an empty parent, which needs no folder and counts as success.
  if (!parent.empty() && !path_exists(parent)) fs::create_directories(parent, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> copy_file_over(const fs::path& source,
                                                    const fs::path& destination) {
  if (auto parent = create_parent_if_missing(destination); !parent) return parent;
  std::error_code ec;
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> copy_dir_entries(const fs::path& source,
                                                      const fs::path& destination) {
  std::error_code ec;
  // Created before the listing, so an empty source folder still gives a destination folder.
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(ec);
  fs::directory_iterator it(source, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path target = destination / it->path().filename();
    // The entry's own type: a link to a folder is copied as a file (through the link), never
    // descended into.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return std::unexpected(ec);
    auto copied = fs::is_directory(status) ? copy_dir_entries(it->path(), target)
                                           : copy_file_over(it->path(), target);
    if (!copied) return copied;
  }
  // A failed open or increment also ends the loop, so `ec` tells a broken listing from a finished
  // one.
  if (ec) return std::unexpected(ec);
  return {};
}

}  // namespace

std::optional<fs::path> app_config_dir() {
  ConfigDirCache& cache = config_dir_cache();
  // The acquire load pairs with the release store in cache_app_config_dir: a thread that sees true
  // also sees the finished `dir`.
  if (cache.ready.load(std::memory_order_acquire)) return cache.dir;
  return compute_app_config_dir();
}

std::optional<fs::path> cache_app_config_dir() {
  ConfigDirCache& cache = config_dir_cache();
  std::call_once(cache.once, [&cache] {
    cache.dir = compute_app_config_dir();
    cache.ready.store(true, std::memory_order_release);
  });
  return cache.dir;
}

std::optional<fs::path> config_file_path() {
  auto dir = app_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "config.json";
}

void migrate_legacy_config_dir(const fs::path& dir) {
  const auto legacy = platform::per_user_config_dir(LEGACY_APP_NAMES);
  if (!legacy) return;
  move_legacy_config_dir(*legacy, dir);
}

void move_legacy_config_dir(const fs::path& legacy, const fs::path& dir) {
  // Any existing `dir`, even an empty one, stops the move, so later calls change nothing once it
  // is in place.
  if (path_exists(dir) || !path_exists(legacy)) return;
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  // The result of creating the parent is dropped; the rename alone decides whether the copy is
  // needed.
  ec.clear();
  fs::rename(legacy, dir, ec);
  if (ec) {
    // Across file systems a rename cannot work; a copy, even a partial one, is kept.
    (void)copy_dir_recursive(legacy, dir);
  }
}

std::expected<void, std::error_code> copy_dir_recursive(const fs::path& source,
                                                        const fs::path& destination) {
  std::error_code ec;
  // Links are followed for the top-level source, unlike for the entries below it. A failed test
  // reads as "not a folder" and leads to the file copy, whose error is then the result.
  if (fs::is_directory(source, ec)) return copy_dir_entries(source, destination);
  return copy_file_over(source, destination);
}

}  // namespace kivo
